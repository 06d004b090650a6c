// Text outputs (JSON, reports) written through output_file.
#ifndef TOVELANDRIX_HOST_OUTPUT_TEXT_OUTPUT_H
#define TOVELANDRIX_HOST_OUTPUT_TEXT_OUTPUT_H

#include <string>

#include "output_file.h"

namespace tovelandrix::host {

// Writes the text into out (not committed).
void write_text(output_file& out, const std::string& text);

// Writes the text to path on its own: a set of one output.
void write_text_file(const std::string& path, const std::string& text);

}  // namespace tovelandrix::host

#endif
