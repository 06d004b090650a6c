// timing-adjust chart engine|dp: the nominal chart to print, as a vector PDF
// at true size (drawn by the overlay module, which holds cairo) or as a
// 600-dpi raster.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "chart_file.h"
#include "cli_failure.h"
#include "command.h"
#include "file_name_text.h"
#include "output_set.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

using namespace tovelandrix::host;

struct chart_options {
    paper sheet = paper::a3;
    std::string out;
    std::string format;  // empty: from the name; standard output: pdf
};

// The format written: --format, else the name's extension, else (standard
// output) the PDF to print.
std::string format_of(const chart_options& o) {
    if (!o.format.empty()) return o.format == "tif" ? "tiff" : o.format;
    if (o.out == "-") return "pdf";
    return chart_format_of_name(o.out);
}

int run_chart(chart_kind kind, const chart_options& o) {
    const std::string format = format_of(o);
    const std::string what = std::string(word_of(kind).title) + " chart";
    output_set outputs;
    const written_chart written = write_chart(kind, o.sheet, format, add_output(outputs, o.out));
    outputs.commit();
    // Standard output carries the chart alone.
    if (outputs.standard_output() != nullptr) return exit_ok;
    if (written.printable_pdf) {
        std::cout << "Wrote " << what << " to print: " << file_name_text(o.out)
                  << " (one page of the paper's size; print at 100 %, no fitting to the page)" << std::endl;
    } else {
        std::cout << "Wrote " << what << ": " << file_name_text(o.out) << " (" << written.width << " x "
                  << written.height << " pixels, 600 dpi)" << std::endl;
    }
    return exit_ok;
}

}  // namespace

void add_chart_command(CLI::App& app, pending_command& chosen) {
    CLI::App* chart = app.add_subcommand("chart", "Write the nominal chart to print (PDF at true size) or a 600-dpi raster of it");
    chart->require_subcommand(1);
    for (const chart_kind_word& word : chart_kind_words) {
        const chart_kind kind = word.kind;
        auto o = std::make_shared<chart_options>();
        CLI::App* sub = chart->add_subcommand(word.name, std::string("The ") + word.title + " chart");
        sub->add_option("-o,--output", o->out,
                        "The file to write: .pdf (vector, true size, with a printing note) or .png/.tif/.pgm "
                        "(600-dpi raster); - writes standard output (PDF unless --format says otherwise)")
            ->required();
        sub->add_option("--format", o->format, "pdf, png, tiff or pgm (default: from the file name; PDF for -)")
            ->check(CLI::IsMember({"pdf", "png", "tiff", "tif", "pgm"}));
        add_paper_option(sub, o->sheet, "Chart paper: " + paper_choices())->default_str(name_of(o->sheet));
        sub->callback([o, kind, &chosen] { chosen = [o, kind] { return run_chart(kind, *o); }; });
    }
}

}  // namespace timing_adjust
