/*
 * Puts text into an output_file; write_text leaves committing to the caller, while write_text_file
 * commits at once.
 */
#include "text_output.h"

namespace tovelandrix::host {

void write_text(output_file& out, const std::string& text) { out.write_all(text.data(), text.size()); }

void write_text_file(const std::string& path, const std::string& text) {
    output_file out(path);
    write_text(out, text);
    out.commit();
}

}  // namespace tovelandrix::host
