// The scanned image of one PDF page, at its own resolution: the pixels the
// scanner put in the file, never a rendering of the page.
//
// qpdf gives the objects and streams (and undoes the general filters: Flate,
// LZW, ASCII85, ASCIIHex, RunLength); the image codecs are decoded here from
// the raw stream data: DCT by libjpeg, CCITT fax by libtiff, JBIG2 by
// jbig2dec. The page's content stream (and the forms it draws) says where each
// image is drawn; its resolution is its pixel size over its drawn size.
// No use of qpdf's old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <fcntl.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "file_name_text.h"
#include "image_decoder.h"
#include "sample_gray.h"

namespace tovelandrix::host::detail {
namespace {

// Forms inside forms, and forms drawn in all, before a page is refused: a
// file whose forms draw each other many times over would otherwise take
// exponential time.
constexpr int max_form_depth = 12;
constexpr int max_forms_drawn = 1000;
constexpr std::size_t max_images_drawn = 1000;
constexpr std::size_t max_saved_states = 10000;
// Levels of the page tree: qpdf walks the tree recursively, so a deeper one
// is refused before it does (a real file's tree has a handful of levels).
constexpr int max_page_tree_depth = 256;

// Bytes of content a page may have parsed, its own and each form's every
// time the form is drawn: a scanner's page holds a few hundred, while content
// that inflates to gigabytes, or a big form drawn over and over, would
// otherwise take minutes.
constexpr std::size_t max_content_bytes = std::size_t{32} << 20;

// Adds the decoded size of the page's or the form's content to used, and
// returns false, having decoded no more than the rest of the budget, when
// it goes beyond max_content_bytes.
bool content_within_budget(QPDFObjectHandle page_or_form, bool is_page, std::size_t& used);

// Slices of one scan meet within this many of their pixels.
constexpr double slice_gap_px = 1.0;

struct placed_image {
    QPDFObjectHandle image;
    QPDFMatrix ctm;  // maps the unit square, image row 0 at its top, onto the page (1/72 inch)
};

std::string content_budget_failure() {
    return "its content (the forms drawn counted every time) is larger than " +
           std::to_string(max_content_bytes >> 20) + " MiB (the limit)";
}

// Collects the images a content stream draws, following forms.
class image_finder : public QPDFObjectHandle::ParserCallbacks {
public:
    struct walk {
        std::vector<placed_image> images;
        std::vector<QPDFObjGen> open_forms;  // the forms being walked, to catch a form that draws itself
        bool inline_image = false;
        int forms_drawn = 0;
        std::size_t content_bytes = 0;
        std::string failure;
    };

    image_finder(walk& w, const QPDFObjectHandle& resources, const QPDFMatrix& ctm) : walk_(w), resources_(resources), ctm_(ctm) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!walk_.failure.empty()) return;
        if (object.isInlineImage()) walk_.inline_image = true;
        if (!object.isOperator()) {
            operands_.push_back(object);
            if (operands_.size() > 6) operands_.erase(operands_.begin());
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            if (saved_.size() >= max_saved_states) return stop("the page saves its graphics state too deeply");
            saved_.push_back(ctm_);
        } else if (op == "Q") {
            if (!saved_.empty()) {
                ctm_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm") {
            double v[6] = {};
            // "cm" applies its matrix first, then the CTM.
            if (operands_.size() == 6 && numbers(operands_, v)) ctm_.concat({v[0], v[1], v[2], v[3], v[4], v[5]});
        } else if (op == "Do" && !operands_.empty() && operands_.back().isName()) {
            draw(operands_.back().getName());
        }
        operands_.clear();
    }

    void handleEOF() override {}

private:
    static bool numbers(const std::vector<QPDFObjectHandle>& objects, double* out) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            QPDFObjectHandle o = objects[i];
            if (!o.isNumber()) return false;
            out[i] = o.getNumericValue();
            if (!std::isfinite(out[i])) return false;
        }
        return true;
    }

    void stop(const std::string& why) {
        walk_.failure = why;
        terminateParsing();
    }

    void draw(const std::string& name) {
        QPDFObjectHandle xobjects = resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
        QPDFObjectHandle xobject = xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
        if (!xobject.isStream()) return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isName() && subtype.getName() == "/Image") {
            if (walk_.images.size() >= max_images_drawn) return stop("the page draws too many images");
            walk_.images.push_back({xobject, ctm_});
        } else if (subtype.isName() && subtype.getName() == "/Form") {
            const QPDFObjGen id = xobject.getObjGen();
            if (std::find(walk_.open_forms.begin(), walk_.open_forms.end(), id) != walk_.open_forms.end()) {
                return stop("its forms draw each other in a loop");
            }
            if (static_cast<int>(walk_.open_forms.size()) >= max_form_depth || ++walk_.forms_drawn > max_forms_drawn) {
                return stop("its forms are nested too deeply or drawn too often");
            }
            // The form's /Matrix first, then the CTM it is drawn with.
            QPDFMatrix form_ctm = ctm_;
            QPDFObjectHandle m = dict.getKey("/Matrix");
            if (m.isArray() && m.getArrayNItems() == 6) {
                double v[6] = {};
                if (numbers(m.getArrayAsVector(), v)) form_ctm.concat({v[0], v[1], v[2], v[3], v[4], v[5]});
            }
            if (!content_within_budget(xobject, false, walk_.content_bytes)) return stop(content_budget_failure());
            QPDFObjectHandle form_resources = dict.getKey("/Resources");
            if (!form_resources.isDictionary()) form_resources = resources_;
            walk_.open_forms.push_back(id);
            image_finder inner(walk_, form_resources, form_ctm);
            xobject.parseAsContents(&inner);
            walk_.open_forms.pop_back();
            if (!walk_.failure.empty()) terminateParsing();
        }
    }

    walk& walk_;
    QPDFObjectHandle resources_;
    QPDFMatrix ctm_;
    std::vector<QPDFMatrix> saved_;
    std::vector<QPDFObjectHandle> operands_;
};

// What a stream decodes to, up to a limit: a stream that decodes to more
// than its image can hold is refused as soon as it does.
class bounded_pipeline : public Pipeline {
public:
    explicit bounded_pipeline(std::size_t limit) : Pipeline("image data", nullptr), limit_(limit) {}
    void write(unsigned char const* data, size_t len) override {
        if (len > limit_ - bytes_seen) {
            too_much = true;
            throw std::length_error("the image data is larger than the image");
        }
        bytes_seen += len;
        take(data, len);
    }
    void finish() override {}

    std::size_t limit() const { return limit_; }

    std::size_t bytes_seen = 0;
    bool too_much = false;

private:
    virtual void take(unsigned char const* data, std::size_t len) = 0;
    std::size_t limit_;
};

// Counts the bytes and drops them.
class bounded_count final : public bounded_pipeline {
public:
    using bounded_pipeline::bounded_pipeline;

private:
    void take(unsigned char const*, std::size_t) override {}
};

bool content_within_budget(QPDFObjectHandle page_or_form, bool is_page, std::size_t& used) {
    bounded_count count(max_content_bytes - std::min(used, max_content_bytes));
    try {
        // Stream by stream: qpdf's own page contents pipe holds each stream
        // whole first.
        std::vector<QPDFObjectHandle> streams{page_or_form};
        if (is_page) {
            QPDFObjectHandle contents = page_or_form.getKey("/Contents");
            streams = contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
        }
        for (QPDFObjectHandle stream : streams) {
            if (stream.isStream()) stream.pipeStreamData(&count, 0, qpdf_dl_generalized, false);
            if (count.too_much) break;
        }
    } catch (const std::length_error&) {
    }
    used += count.bytes_seen;
    return !count.too_much;
}

// Keeps the bytes.
class bounded_bytes final : public bounded_pipeline {
public:
    using bounded_pipeline::bounded_pipeline;
    std::vector<std::uint8_t> bytes;

private:
    void take(unsigned char const* data, std::size_t len) override { bytes.insert(bytes.end(), data, data + len); }
};

// Hands each row of samples to convert as soon as it is complete; samples
// past the last row are dropped.
class sample_rows final : public bounded_pipeline {
public:
    using row_converter = void (*)(const std::uint8_t* samples, int y, void* context);
    sample_rows(std::size_t limit, std::size_t line, int rows, row_converter convert, void* context)
        : bounded_pipeline(limit), line_(line), rows_(rows), convert_(convert), context_(context) {
        row_.reserve(line);
    }
    int rows_done() const { return done_; }

private:
    void take(unsigned char const* data, std::size_t len) override {
        while (len > 0 && done_ < rows_) {
            const std::size_t n = std::min(len, line_ - row_.size());
            row_.insert(row_.end(), data, data + n);
            data += n;
            len -= n;
            if (row_.size() == line_) {
                convert_(row_.data(), done_++, context_);
                row_.clear();
            }
        }
    }

    std::size_t line_;
    int rows_;
    row_converter convert_;
    void* context_;
    std::vector<std::uint8_t> row_;
    int done_ = 0;
};

std::string name_or_empty(QPDFObjectHandle o) { return o.isName() ? o.getName() : std::string(); }

// The integer as the file states it, however large: a message about it must
// state what the file says, not a default.
long long int_or(QPDFObjectHandle dict, const char* key, long long fallback) {
    long long v = 0;
    if (!dict.isDictionary() || !dict.getKey(key).getValueAsInt(v)) return fallback;
    return v;
}

bool bool_or(QPDFObjectHandle dict, const char* key, bool fallback) {
    bool v = false;
    return dict.isDictionary() && dict.getKey(key).getValueAsBool(v) ? v : fallback;
}

// Colour components of an image's colour space: 1 (gray) or 3 (RGB).
int components(const std::string& path, QPDFObjectHandle space) {
    std::string family = name_or_empty(space);
    if (space.isArray() && space.getArrayNItems() >= 1) family = name_or_empty(space.getArrayItem(0));
    if (family == "/DeviceGray" || family == "/G" || family == "/CalGray") return 1;
    if (family == "/DeviceRGB" || family == "/RGB" || family == "/CalRGB") return 3;
    if (family == "/ICCBased" && space.getArrayNItems() >= 2 && space.getArrayItem(1).isStream()) {
        const long long n = int_or(space.getArrayItem(1).getDict(), "/N", 0);
        if (n == 1 || n == 3) return static_cast<int>(n);
        if (n == 4) fail(path, "CMYK scan images are not supported; scan in gray or colour (RGB)");
    }
    if (family == "/DeviceCMYK" || family == "/CMYK") {
        fail(path, "CMYK scan images are not supported; scan in gray or colour (RGB)");
    }
    if (family.empty()) fail(path, "the scanned image states no colour space");
    fail(path, "scanned image in colour space " + family + " is not supported (gray, RGB or Indexed over them are)");
}

// The image's /Decode array as it maps each colour component: absent, or
// for each component [0 1] (its samples as they are, or for an Indexed image
// of 8 bits [0 255]) or [1 0] (inverted, the darkest sample lightest). Any
// other array (of another length, another range, an Indexed image's indices
// remapped) is refused naming it: a mapping ignored would read a negative
// scan as a positive one.
struct decode_array {
    std::vector<bool> inverted;  // by component; empty when the array is absent
    bool any() const { return std::find(inverted.begin(), inverted.end(), true) != inverted.end(); }
    bool all() const { return !inverted.empty() && std::find(inverted.begin(), inverted.end(), false) == inverted.end(); }
};

std::string decode_array_text(QPDFObjectHandle decode) {
    std::string text = decode.unparse();
    if (text.size() > 80) text = text.substr(0, 76) + " ...";
    return text;
}

[[noreturn]] void refuse_decode_array(const std::string& path, QPDFObjectHandle decode, const std::string& what) {
    fail(path, "the scanned image's /Decode array " + decode_array_text(decode) + " is not supported (" + what + ")");
}

decode_array decode_array_of(const std::string& path, QPDFObjectHandle dict, int components, bool indexed) {
    decode_array map;
    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (decode.isNull()) return map;
    const double high = indexed ? 255 : 1;
    const std::string allowed = indexed ? std::string("it remaps its indices, where an Indexed image's is [0 255]")
                                        : "each colour component's pair must be [0 1] or [1 0], here " +
                                              std::to_string(components) + (components == 1 ? " pair" : " pairs");
    if (!decode.isArray() || decode.getArrayNItems() != 2 * components) refuse_decode_array(path, decode, allowed);
    for (int c = 0; c < components; ++c) {
        QPDFObjectHandle lo = decode.getArrayItem(2 * c), hi = decode.getArrayItem(2 * c + 1);
        if (!lo.isNumber() || !hi.isNumber()) refuse_decode_array(path, decode, allowed);
        const double a = lo.getNumericValue(), b = hi.getNumericValue();
        if (a == 0 && b == high) {
            map.inverted.push_back(false);
        } else if (a == high && b == 0 && !indexed) {
            map.inverted.push_back(true);
        } else {
            refuse_decode_array(path, decode, allowed);
        }
    }
    return map;
}

// Rows of bits (1 for the image's sample value 1) to gray: sample 1 is
// white unless the /Decode array inverts it.
void bits_to_gray(const std::uint8_t* bits, std::size_t row_bytes, std::size_t width, std::size_t height, bool one_is_white,
                  std::uint8_t* out) {
    const std::uint8_t one = one_is_white ? 255 : 0;
    const std::uint8_t zero = static_cast<std::uint8_t>(255 - one);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + y * row_bytes;
        std::uint8_t* o = out + y * width;
        for (std::size_t x = 0; x < width; ++x) o[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? one : zero;
    }
}

struct filter_chain {
    std::vector<std::string> names;
    std::vector<QPDFObjectHandle> parms;
};

filter_chain filters_of(const std::string& path, QPDFObjectHandle dict) {
    filter_chain chain;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (filter.isName()) {
        chain.names.push_back(filter.getName());
        chain.parms.push_back(parms.isArray() && parms.getArrayNItems() > 0 ? parms.getArrayItem(0) : parms);
    } else if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            chain.names.push_back(name_or_empty(filter.getArrayItem(i)));
            chain.parms.push_back(parms.isArray() && i < parms.getArrayNItems() ? parms.getArrayItem(i)
                                                                                : QPDFObjectHandle::newNull());
        }
    } else if (!filter.isNull()) {
        fail(path, "the scanned image's /Filter is neither a name nor an array");
    }
    return chain;
}

bool is_general_filter(const std::string& name) {
    static const char* const known[] = {"/FlateDecode",   "/Fl",  "/LZWDecode",       "/LZW", "/ASCII85Decode",
                                        "/A85",           "/ASCIIHexDecode", "/AHx", "/RunLengthDecode", "/RL"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return name == k; });
}

bool is_flate(const std::string& name) { return name == "/FlateDecode" || name == "/Fl"; }

// What the filters before a Flate layer may hand it, and that layer may
// give, when it is not the last: the data of a scan is far smaller.
constexpr std::size_t max_inner_filter_bytes = std::size_t{1} << 30;

// Inflates Flate data to its very end and checks it: zlib's checksum of the
// inflated bytes, data cut short, corrupt data. qpdf hands over what it
// inflated without a word about either, so that one flipped bit would
// otherwise pass as pixels. The output is counted and dropped.
class flate_check final : public Pipeline {
public:
    explicit flate_check(std::size_t limit) : Pipeline("flate check", nullptr), limit_(limit) {
        if (inflateInit(&z_) != Z_OK) problem_ = "zlib cannot start";
    }
    ~flate_check() override { inflateEnd(&z_); }
    flate_check(const flate_check&) = delete;
    flate_check& operator=(const flate_check&) = delete;

    void write(unsigned char const* data, size_t len) override {
        while (len > 0 && problem_.empty() && !ended_) {
            const uInt n = static_cast<uInt>(std::min<std::size_t>(len, 1u << 20));
            z_.next_in = const_cast<Bytef*>(data);
            z_.avail_in = n;
            while (z_.avail_in > 0 && problem_.empty() && !ended_) inflate_step();
            data += n;
            len -= n;
        }
    }
    // Any more data for the output buffer, once the input is all given.
    void finish() override {
        z_.next_in = nullptr;
        z_.avail_in = 0;
        while (problem_.empty() && !ended_ && inflate_step()) {
        }
    }

    // Empty when the data inflated to its end with a good checksum.
    std::string problem() const {
        if (!problem_.empty()) return problem_;
        if (!ended_) return "the Flate data ends before its end";
        return {};
    }
    bool too_much() const { return too_much_; }

private:
    // One inflate call into a scratch buffer, the output counted and
    // dropped. False when inflate can go no further without more input.
    bool inflate_step() {
        unsigned char out[65536];
        z_.next_out = out;
        z_.avail_out = sizeof out;
        const int r = inflate(&z_, Z_NO_FLUSH);
        inflated_ += sizeof out - z_.avail_out;
        if (inflated_ > limit_) {
            too_much_ = true;
            problem_ = "too much data";
        } else if (r == Z_STREAM_END) {
            ended_ = true;
        } else if (r == Z_BUF_ERROR) {
            return false;  // no progress with room to write: the input given is used up
        } else if (r != Z_OK) {
            problem_ = z_.msg != nullptr ? z_.msg : "corrupt Flate data";
        }
        return true;
    }

    z_stream z_{};
    std::size_t limit_;
    std::size_t inflated_ = 0;
    bool ended_ = false;
    bool too_much_ = false;
    std::string problem_;
};

// Checks each Flate layer of the stream's filters (flate_check), the last
// one's output within limit: the layers before it are undone by qpdf, from a
// copy of the stream that names only them.
void check_flate_layers(const std::string& path, QPDF& pdf, QPDFObjectHandle stream, std::size_t limit) {
    QPDFObjectHandle dict = stream.getDict();
    const filter_chain chain = filters_of(path, dict);
    std::size_t last_flate = chain.names.size();
    for (std::size_t i = 0; i < chain.names.size(); ++i) {
        if (is_flate(chain.names[i])) last_flate = i;
    }
    for (std::size_t i = 0; i < chain.names.size(); ++i) {
        if (!is_flate(chain.names[i])) continue;
        flate_check check(i == last_flate ? limit : max_inner_filter_bytes);
        bool applied = i == 0;
        if (i == 0) {
            stream.pipeStreamData(&check, nullptr, 0, qpdf_dl_none, false);
        } else {
            QPDFObjectHandle before = stream.copyStream();
            QPDFObjectHandle names = QPDFObjectHandle::newArray();
            QPDFObjectHandle parms = QPDFObjectHandle::newArray();
            for (std::size_t k = 0; k < i; ++k) {
                names.appendItem(QPDFObjectHandle::newName(chain.names[k]));
                parms.appendItem(chain.parms[k]);
            }
            before.getDict().replaceKey("/Filter", names);
            before.getDict().replaceKey("/DecodeParms", parms);
            before.pipeStreamData(&check, &applied, 0, qpdf_dl_specialized, false);
        }
        if (check.too_much()) {
            fail(path, i == last_flate ? "the scanned image's data is larger than the image it describes"
                                       : "the scanned image's filters give more than " +
                                             std::to_string(max_inner_filter_bytes >> 20) + " MiB (the limit)");
        }
        if (!applied || pdf.anyWarnings()) {
            fail(path, "damaged PDF: the scanned image's filters cannot be applied");
        }
        const std::string problem = check.problem();
        if (!problem.empty()) fail(path, "damaged PDF: the scanned image's Flate data is damaged: " + problem);
    }
}

// Pipes the stream's data, raw (decode_level none) or with the general
// filters undone, into sink. Filters are checked to have been applied, Flate
// data to its end and checksum (check_flate_layers), and every warning qpdf
// gives about the data refuses it.
void pipe_stream(const std::string& path, QPDF& pdf, QPDFObjectHandle stream, bool raw, bounded_pipeline& sink) {
    if (!raw) check_flate_layers(path, pdf, stream, sink.limit());
    bool attempted = false;
    const bool ok = stream.pipeStreamData(&sink, &attempted, 0, raw ? qpdf_dl_none : qpdf_dl_specialized, false);
    if (sink.too_much) fail(path, "the scanned image's data is larger than the image it describes");
    if (!raw && !attempted && !filters_of(path, stream.getDict()).names.empty()) {
        fail(path, "damaged PDF: the scanned image's filters cannot be applied to its data (their parameters are "
                   "not valid, or the data is not what they decode)");
    }
    if (!ok || pdf.anyWarnings()) {
        std::string why = "its data cannot be decoded";
        for (const QPDFExc& w : pdf.getWarnings()) {
            why = w.getMessageDetail();
            break;
        }
        fail(path, "damaged PDF: the scanned image's data cannot be read: " + why);
    }
}

// The stream's data, at most limit bytes.
std::vector<std::uint8_t> stream_data(const std::string& path, QPDF& pdf, QPDFObjectHandle stream, bool raw,
                                      std::size_t limit) {
    bounded_bytes sink(limit);
    pipe_stream(path, pdf, stream, raw, sink);
    return std::move(sink.bytes);
}

// The rows of one slice of a page's scan: rows [first, first + height) of
// the page's sink.
class slice_sink final : public row_sink {
public:
    slice_sink(row_sink& page, int first, int height) : row_sink(page.width(), height), page_(page), first_(first) {}
    std::uint8_t* row(int y) override { return page_.row(first_ + y); }
    void row_done(int y) override { page_.row_done(first_ + y); }
    int next_wanted_row(int y) const override { return std::min(page_.next_wanted_row(first_ + y) - first_, height()); }
    std::pair<int, int> wanted_columns() const override { return page_.wanted_columns(); }
    const std::vector<std::pair<int, int>>* kept_columns(int y) override { return page_.kept_columns(first_ + y); }
    std::uint8_t* whole_rows_from(int y) override { return page_.whole_rows_from(first_ + y); }

private:
    row_sink& page_;
    int first_;
};

// Hands the slice's sink to the JPEG decoder, which must find the data the
// image's size.
class jpeg_data_target final : public decode_target {
public:
    jpeg_data_target(const std::string& path, row_sink& slice) : path_(path), slice_(slice) {}
    row_sink* start(const image_header& header) override {
        if (header.width != slice_.width() || header.height != slice_.height()) {
            fail(path_, "the scanned image's JPEG data is " + std::to_string(header.width) + " x " +
                            std::to_string(header.height) + " pixels where the image is " +
                            std::to_string(slice_.width()) + " x " + std::to_string(slice_.height()));
        }
        return &slice_;
    }

private:
    const std::string& path_;
    row_sink& slice_;
};

// An /Indexed colour space's colours as gray, each converted once. Index
// values past the last colour take the last colour, as PDF readers do.
struct indexed_colours {
    bool present = false;
    std::array<std::uint8_t, 256> gray{};
};

indexed_colours indexed_colours_of(const std::string& path, QPDF& pdf, QPDFObjectHandle space) {
    indexed_colours table;
    if (!space.isArray() || space.getArrayNItems() < 1) return table;
    const std::string family = name_or_empty(space.getArrayItem(0));
    if (family != "/Indexed" && family != "/I") return table;
    if (space.getArrayNItems() != 4) fail(path, "the scanned image's Indexed colour space is not [/Indexed base hival lookup]");
    const int n = components(path, space.getArrayItem(1));
    QPDFObjectHandle last = space.getArrayItem(2);
    if (!last.isInteger() || last.getIntValue() < 0 || last.getIntValue() > 255) {
        fail(path, "the scanned image's Indexed colour space states no last index from 0 to 255");
    }
    const std::size_t colours = static_cast<std::size_t>(last.getIntValue()) + 1;
    QPDFObjectHandle lookup = space.getArrayItem(3);
    std::vector<std::uint8_t> bytes;
    if (lookup.isString()) {
        const std::string text = lookup.getStringValue();
        bytes.assign(text.begin(), text.end());
    } else if (lookup.isStream()) {
        bytes = stream_data(path, pdf, lookup, false, 65536);
    } else {
        fail(path, "the scanned image's Indexed colour space has no colour table");
    }
    const std::size_t needed = colours * static_cast<std::size_t>(n);
    if (bytes.size() < needed) {
        fail(path, "the scanned image's Indexed colour table holds " + std::to_string(bytes.size()) + " bytes where its " +
                       std::to_string(colours) + " colours need " + std::to_string(needed));
    }
    for (std::size_t i = 0; i < table.gray.size(); ++i) {
        const std::uint8_t* c = bytes.data() + std::min(i, colours - 1) * static_cast<std::size_t>(n);
        table.gray[i] = n == 3 ? gray8_from_rgb8(c[0], c[1], c[2]) : c[0];
    }
    table.present = true;
    return table;
}

// 8- or 16-bit samples of 1 or 3 components, or 8-bit indices into a
// table of gray, as a row of gray.
struct sample_layout {
    int bits = 8;
    int components = 1;
    std::array<bool, 3> invert{};  // by component: /Decode [1 0]
    row_sink* out = nullptr;
    const std::uint8_t* indexed = nullptr;
};

void samples_to_gray(const std::uint8_t* s, int y, void* context) {
    const sample_layout& l = *static_cast<const sample_layout*>(context);
    if (l.out->next_wanted_row(y) != y) return;
    const std::size_t w = static_cast<std::size_t>(l.out->width());
    std::uint8_t* o = l.out->row(y);
    if (l.indexed != nullptr) {
        for (std::size_t x = 0; x < w; ++x) o[x] = l.indexed[s[x]];
        l.out->row_done(y);
        return;
    }
    // Each component is inverted before the components become gray: the
    // lightest channel of the inverted colour, not the inverted lightest.
    const std::uint32_t f8[3] = {l.invert[0] ? 255u : 0u, l.invert[1] ? 255u : 0u, l.invert[2] ? 255u : 0u};
    const std::uint32_t f16[3] = {l.invert[0] ? 65535u : 0u, l.invert[1] ? 65535u : 0u, l.invert[2] ? 65535u : 0u};
    const auto s8 = [&](std::size_t k, int c) { return static_cast<std::uint32_t>(s[k]) ^ f8[c]; };
    const auto s16 = [&](std::size_t k, int c) {
        return static_cast<std::uint32_t>(s[2 * k] << 8 | s[2 * k + 1]) ^ f16[c];
    };
    for (std::size_t x = 0; x < w; ++x) {
        if (l.bits == 8) {
            o[x] = l.components == 3 ? gray8_from_rgb8(s8(3 * x, 0), s8(3 * x + 1, 1), s8(3 * x + 2, 2))
                                     : static_cast<std::uint8_t>(s8(x, 0));
        } else {
            o[x] = l.components == 3 ? gray8_from_rgb16(s16(3 * x, 0), s16(3 * x + 1, 1), s16(3 * x + 2, 2))
                                     : gray8_from_gray16(s16(x, 0));
        }
    }
    l.out->row_done(y);
}

// 1-bit samples as a row of gray (invert: sample 1 is black). Rows nobody
// wants are passed over, here and above.
void bit_samples_to_gray(const std::uint8_t* s, int y, void* context) {
    const sample_layout& l = *static_cast<const sample_layout*>(context);
    if (l.out->next_wanted_row(y) != y) return;
    const std::size_t w = static_cast<std::size_t>(l.out->width());
    bits_to_gray(s, (w + 7) / 8, w, 1, !l.invert[0], l.out->row(y));
    l.out->row_done(y);
}

// True when the image is bilevel: fax or JBIG2 data, or samples of 1 bit.
bool is_bilevel(QPDFObjectHandle dict) {
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() > 0) filter = filter.getArrayItem(filter.getArrayNItems() - 1);
    const std::string codec = name_or_empty(filter);
    if (codec == "/DCTDecode" || codec == "/DCT") return false;
    if (codec == "/CCITTFaxDecode" || codec == "/CCF" || codec == "/JBIG2Decode") return true;
    return bool_or(dict, "/ImageMask", false) || int_or(dict, "/BitsPerComponent", 0) == 1;
}

// Decodes one image of out's width and height into out.
void decode_image(const std::string& path, QPDF& pdf, QPDFObjectHandle image, row_sink& out, cpu_budget& budget) {
    const int width = out.width();
    const int height = out.height();
    QPDFObjectHandle dict = image.getDict();
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const bool mask = bool_or(dict, "/ImageMask", false);
    const filter_chain chain = filters_of(path, dict);
    const std::string codec = chain.names.empty() ? std::string() : chain.names.back();
    const bool special = codec == "/DCTDecode" || codec == "/DCT" || codec == "/CCITTFaxDecode" || codec == "/CCF" ||
                         codec == "/JBIG2Decode";
    if (codec == "/JPXDecode") fail(path, "JPEG 2000 scan images are not supported (JPEG, CCITT, JBIG2 and Flate are)");
    for (std::size_t i = 0; i + (special ? 1 : 0) < chain.names.size(); ++i) {
        if (special || !is_general_filter(chain.names[i])) {
            fail(path, "the scanned image's filter " + (chain.names[i].empty() ? std::string("(not a name)") : chain.names[i]) +
                           (special ? " before " + codec : std::string()) + " is not supported");
        }
    }

    if (codec == "/DCTDecode" || codec == "/DCT") {
        // The JPEG data decodes to gray or RGB; its /Decode inverts every
        // component or none.
        decode_array decode;
        if (!dict.getKey("/Decode").isNull()) {
            decode = decode_array_of(path, dict, components(path, dict.getKey("/ColorSpace")), false);
            if (decode.any() && !decode.all()) {
                refuse_decode_array(path, dict.getKey("/Decode"), "a DCT image's components are inverted all or none");
            }
        }
        const std::vector<std::uint8_t> data = stream_data(path, pdf, image, true, SIZE_MAX);
        jpeg_data_target target(path, out);
        decode_jpeg_data(path, data.data(), data.size(), target, decode.all());
        return;
    }

    const std::size_t row_bytes = (w + 7) / 8;
    if (codec == "/CCITTFaxDecode" || codec == "/CCF" || codec == "/JBIG2Decode") {
        if (!mask && (int_or(dict, "/BitsPerComponent", 1) != 1 || components(path, dict.getKey("/ColorSpace")) != 1)) {
            fail(path, "the scanned image's " + codec + " data must be 1 bit gray");
        }
        const decode_array decode = decode_array_of(path, dict, 1, false);
        const std::vector<std::uint8_t> data = stream_data(path, pdf, image, true, SIZE_MAX);
        std::shared_ptr<const std::vector<std::uint8_t>> black;  // 1 for black
        bool black_is_one = false;        // what the filter hands over for black
        QPDFObjectHandle parms = chain.parms.back();
        if (codec == "/JBIG2Decode") {
            QPDFObjectHandle globals = parms.isDictionary() ? parms.getKey("/JBIG2Globals") : QPDFObjectHandle::newNull();
            std::vector<std::uint8_t> global_data;
            if (globals.isStream()) global_data = stream_data(path, pdf, globals, false, std::size_t{64} << 20);
            black = decode_jbig2(path, data.data(), data.size(), global_data.empty() ? nullptr : global_data.data(),
                                 global_data.size(), width, height, budget);
        } else {
            fax_params p;
            const long long k = int_or(parms, "/K", 0);
            p.k = k < 0 ? -1 : k > 0 ? 1 : 0;  // only its sign chooses the coding
            const long long columns = int_or(parms, "/Columns", 1728);
            const long long rows = int_or(parms, "/Rows", 0);
            if (columns != width || (rows != 0 && rows != height)) {
                fail(path, "the scanned image's CCITT data is " + std::to_string(columns) + " x " + std::to_string(rows) +
                               " pixels where the image is " + std::to_string(width) + " x " + std::to_string(height));
            }
            p.columns = static_cast<std::uint32_t>(width);
            p.rows = static_cast<std::uint32_t>(height);
            p.encoded_byte_align = bool_or(parms, "/EncodedByteAlign", false);
            p.end_of_line = bool_or(parms, "/EndOfLine", false);
            black_is_one = bool_or(parms, "/BlackIs1", false);
            black = std::make_shared<const std::vector<std::uint8_t>>(decode_fax(path, data.data(), data.size(), p));
        }
        // The filter's sample value 1 is black when black_is_one, and a
        // sample value of 1 shows white unless /Decode inverts it.
        const bool one_is_white = !decode.any();
        for (int y = out.next_wanted_row(0); y < height; y = out.next_wanted_row(y + 1)) {
            bits_to_gray(black->data() + static_cast<std::size_t>(y) * row_bytes, row_bytes, w, 1,
                         black_is_one ? one_is_white : !one_is_white, out.row(y));
            out.row_done(y);
        }
        return;
    }

    // Samples as they are, or through the general filters.
    const long long stated_bits = mask ? 1 : int_or(dict, "/BitsPerComponent", 0);
    const indexed_colours indexed = mask ? indexed_colours{} : indexed_colours_of(path, pdf, dict.getKey("/ColorSpace"));
    const int n = mask || indexed.present ? 1 : components(path, dict.getKey("/ColorSpace"));
    if (stated_bits != 1 && stated_bits != 8 && stated_bits != 16) {
        fail(path, "scanned image of " + std::to_string(stated_bits) +
                       " bits per component is not supported (1, 8 or 16 are)");
    }
    const int bits = static_cast<int>(stated_bits);
    if (bits == 1 && n != 1) fail(path, "1-bit colour scan images are not supported");
    if (indexed.present) {
        if (bits != 8) fail(path, "Indexed scan images of " + std::to_string(bits) + " bits per index are not supported (8 are)");
    }
    const decode_array decode = decode_array_of(path, dict, n, indexed.present);
    const std::size_t line = bits == 1 ? row_bytes : w * static_cast<std::size_t>(n) * static_cast<std::size_t>(bits / 8);
    const std::size_t needed = line * h;
    // qpdf sizes its predictor's rows from /Columns, /Colors and
    // /BitsPerComponent: they must be the image's own.
    for (QPDFObjectHandle parms : chain.parms) {
        if (int_or(parms, "/Predictor", 1) <= 1) continue;
        long long columns = 1, colors = 1, bpc = 8;
        if (parms.getKey("/Columns").isInteger()) columns = parms.getKey("/Columns").getIntValue();
        if (parms.getKey("/Colors").isInteger()) colors = parms.getKey("/Colors").getIntValue();
        if (parms.getKey("/BitsPerComponent").isInteger()) bpc = parms.getKey("/BitsPerComponent").getIntValue();
        if (columns != width || colors != n || bpc != bits) {
            fail(path, "the scanned image's predictor is for rows of " + std::to_string(columns) + " pixels of " +
                           std::to_string(colors) + " x " + std::to_string(bpc) + " bits where the image has " +
                           std::to_string(width) + " pixels of " + std::to_string(n) + " x " + std::to_string(bits));
        }
    }
    // Row by row as the filters hand the samples over: the data is never
    // held whole.
    sample_layout layout{bits, n, {}, &out, indexed.present ? indexed.gray.data() : nullptr};
    for (std::size_t c = 0; c < decode.inverted.size() && c < layout.invert.size(); ++c) layout.invert[c] = decode.inverted[c];
    sample_rows rows(needed + 65536, line, height, bits == 1 ? bit_samples_to_gray : samples_to_gray,
                     &layout);
    pipe_stream(path, pdf, image, false, rows);
    if (rows.rows_done() < height) {
        fail(path, "damaged PDF: the scanned image's data ends early (" + std::to_string(rows.bytes_seen) + " of " +
                       std::to_string(needed) + " bytes)");
    }
}

struct image_on_page {
    QPDFObjectHandle image;
    int width = 0;
    int height = 0;
    double x_dpi = 0;
    double y_dpi = 0;
    double left = 0, right = 0, bottom = 0, top = 0;  // the drawn area on the page, in 1/72 inch
    bool axis_aligned = false;
    QPDFMatrix ctm;
};

image_on_page measure(const std::string& path, const placed_image& placed) {
    QPDFObjectHandle dict = QPDFObjectHandle(placed.image).getDict();
    image_on_page m;
    m.image = placed.image;
    QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
    if (!w.isInteger() || !h.isInteger() || w.getIntValue() < 0 || h.getIntValue() < 0) {
        fail(path, "the scanned image states no valid /Width and /Height");
    }
    check_dimensions(path, static_cast<std::uint64_t>(w.getIntValue()), static_cast<std::uint64_t>(h.getIntValue()));
    m.width = static_cast<int>(w.getIntValue());
    m.height = static_cast<int>(h.getIntValue());
    const QPDFMatrix& t = placed.ctm;
    const double drawn_width = std::hypot(t.a, t.b) / 72.0;  // inches
    const double drawn_height = std::hypot(t.c, t.d) / 72.0;
    if (!(drawn_width > 0) || !(drawn_height > 0) || !std::isfinite(drawn_width) || !std::isfinite(drawn_height)) {
        fail(path, "the scanned image is drawn with no size");
    }
    m.x_dpi = m.width / drawn_width;
    m.y_dpi = m.height / drawn_height;
    const double xs[4] = {t.e, t.e + t.a, t.e + t.c, t.e + t.a + t.c};
    const double ys[4] = {t.f, t.f + t.b, t.f + t.d, t.f + t.b + t.d};
    m.left = *std::min_element(xs, xs + 4);
    m.right = *std::max_element(xs, xs + 4);
    m.bottom = *std::min_element(ys, ys + 4);
    m.top = *std::max_element(ys, ys + 4);
    m.axis_aligned = t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0;
    m.ctm = t;
    return m;
}

// How a viewer shows the image the page draws, as TIFF's Orientation counts
// it: the image's matrix (mirrored or turned by quarter turns) and the page's
// /Rotate. Any other angle, and a /Rotate that is no multiple of 90, are
// refused naming them.
int shown_orientation(const std::string& path, int page_number, QPDFPageObjectHelper& page,
                      const std::vector<image_on_page>& slices) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    long long degrees = 0;
    if (!rotate.isNull()) {
        if (!rotate.isInteger() || rotate.getIntValue() % 90 != 0) {
            fail(path, "page " + std::to_string(page_number) + " states /Rotate " + decode_array_text(rotate) +
                           ", which is no multiple of 90 degrees");
        }
        degrees = rotate.getIntValue();
    }
    const int turns = static_cast<int>(((degrees / 90) % 4 + 4) % 4);
    if (slices.size() > 1) {
        if (turns != 0) {
            fail(path, "page " + std::to_string(page_number) + " states /Rotate " + std::to_string(degrees) +
                           " and draws its scan in " + std::to_string(slices.size()) +
                           " slices, which is not supported (one image, or slices on a page not rotated, are)");
        }
        return 1;  // slices are drawn upright (scan_slices)
    }
    const QPDFMatrix& t = slices[0].ctm;
    const auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    if (!((t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0))) {
        char matrix[160];
        std::snprintf(matrix, sizeof matrix, "[%g %g %g %g]", t.a, t.b, t.c, t.d);
        fail(path, "page " + std::to_string(page_number) + " draws its scanned image turned by an angle that is no "
                       "quarter turn (its matrix " + matrix + "), which is not supported");
    }
    // Along the image's rows (column 0 onwards) and down its columns (row 0
    // onwards), on the page shown (x right, y down), then turned clockwise by
    // the page's /Rotate.
    int along[2] = {sign(t.a), -sign(t.b)};
    int down[2] = {-sign(t.c), sign(t.d)};
    for (int k = 0; k < turns; ++k) {
        along[0] = -std::exchange(along[1], along[0]);
        down[0] = -std::exchange(down[1], down[0]);
    }
    static const int orientations[8][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1},  {-1, 0, 0, -1}, {1, 0, 0, -1},
                                           {0, 1, 1, 0},  {0, 1, -1, 0},  {0, -1, -1, 0}, {0, -1, 1, 0}};
    for (int o = 0; o < 8; ++o) {
        const int* v = orientations[o];
        if (along[0] == v[0] && along[1] == v[1] && down[0] == v[2] && down[1] == v[3]) return o + 1;
    }
    fail(path, "page " + std::to_string(page_number) + " draws its scanned image with no size");
}

[[noreturn]] void refuse_layered(const std::string& path, int page) {
    fail(path, "page " + std::to_string(page) +
                   " is a layered scan (images of different resolutions or masks drawn over each other, as the "
                   "scanner's compact or MRC mode writes): scan again without the compact mode");
}

bool same_dpi(double a, double b) { return std::fabs(a - b) <= 0.001 * std::max(a, b); }

// The images of a page that make up its scan: one image, or slices of one
// (the same width and resolution, drawn one right under the other), top first.
std::vector<image_on_page> scan_slices(const std::string& path, int page, const std::vector<placed_image>& placed) {
    if (placed.empty()) fail(path, "page " + std::to_string(page) + " holds no scanned image: print the chart and scan it");
    std::vector<image_on_page> images;
    for (const placed_image& p : placed) {
        QPDFObjectHandle dict = QPDFObjectHandle(p.image).getDict();
        if (!dict.getKey("/SMask").isNull() || !dict.getKey("/Mask").isNull()) refuse_layered(path, page);
        images.push_back(measure(path, p));
    }
    if (images.size() == 1) return images;
    for (const image_on_page& i : images) {
        if (!same_dpi(i.x_dpi, images[0].x_dpi) || !same_dpi(i.y_dpi, images[0].y_dpi) ||
            bool_or(QPDFObjectHandle(i.image).getDict(), "/ImageMask", false)) {
            refuse_layered(path, page);
        }
    }
    const double gap = slice_gap_px * 72.0 / images[0].y_dpi;  // in 1/72 inch
    const double side = slice_gap_px * 72.0 / images[0].x_dpi;
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t k = i + 1; k < images.size(); ++k) {
            const image_on_page& p = images[i];
            const image_on_page& q = images[k];
            const double x_overlap = std::min(p.right, q.right) - std::max(p.left, q.left);
            const double y_overlap = std::min(p.top, q.top) - std::max(p.bottom, q.bottom);
            if (x_overlap > side && y_overlap > gap) refuse_layered(path, page);
        }
    }
    std::sort(images.begin(), images.end(), [](const image_on_page& a, const image_on_page& b) { return a.top > b.top; });
    for (std::size_t k = 1; k < images.size(); ++k) {
        const image_on_page& above = images[k - 1];
        const image_on_page& below = images[k];
        if (!above.axis_aligned || !below.axis_aligned || below.width != above.width ||
            std::fabs(below.left - above.left) > side || std::fabs(below.top - above.bottom) > gap) {
            fail(path, "page " + std::to_string(page) + " holds " + std::to_string(images.size()) +
                           " images that are not slices of one scan (of one width, drawn one under the other)");
        }
    }
    return images;
}

// Walks the page tree without recursion and refuses one deeper than
// max_page_tree_depth, before qpdf's own recursive walk could exhaust the
// stack.
void check_page_tree_depth(const std::string& path, QPDF& pdf) {
    std::vector<std::pair<QPDFObjectHandle, int>> todo{{pdf.getRoot().getKey("/Pages"), 1}};
    std::set<QPDFObjGen> seen;
    while (!todo.empty()) {
        QPDFObjectHandle node = todo.back().first;
        const int depth = todo.back().second;
        todo.pop_back();
        if (!node.isDictionary()) continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) continue;
        if (depth > max_page_tree_depth) {
            fail(path, "damaged PDF: its page tree is more than " + std::to_string(max_page_tree_depth) +
                           " levels deep");
        }
        for (int i = 0; i < kids.getArrayNItems(); ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            // A loop is qpdf's to report; each node is looked at once.
            if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second) continue;
            todo.emplace_back(kid, depth + 1);
        }
    }
}

// Decodes the page the options name into target.
void decode_page(const std::string& path, QPDF& pdf, const image_load_options& options, decode_target& target) {
    check_page_tree_depth(path, pdf);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    const int count = static_cast<int>(pages.size());
    if (count == 0) fail(path, "the PDF has no pages");
    if (options.page < 1 || options.page > count) {
        fail(path, "page " + std::to_string(options.page) + " asked for, but the file holds " + std::to_string(count) +
                       (count == 1 ? " page" : " pages"));
    }
    QPDFPageObjectHelper page = pages[static_cast<std::size_t>(options.page - 1)];

    image_finder::walk walk;
    {
        if (!content_within_budget(page.getObjectHandle(), true, walk.content_bytes)) {
            walk.failure = content_budget_failure();
        } else {
            image_finder finder(walk, page.getAttribute("/Resources", false), QPDFMatrix());
            page.parseContents(&finder);
        }
    }
    if (!walk.failure.empty()) fail(path, "page " + std::to_string(options.page) + " cannot be read: " + walk.failure);
    if (pdf.anyWarnings()) {
        fail(path, "damaged PDF: page " + std::to_string(options.page) + ": " + pdf.getWarnings().front().getMessageDetail());
    }
    if (walk.images.empty() && walk.inline_image) {
        fail(path, "page " + std::to_string(options.page) +
                       " draws its image inline in the page's content, which is not supported (image objects are)");
    }
    const std::vector<image_on_page> slices = scan_slices(path, options.page, walk.images);

    std::uint64_t height = 0;
    for (const image_on_page& s : slices) height += static_cast<std::uint64_t>(s.height);
    check_dimensions(path, static_cast<std::uint64_t>(slices[0].width), height);
    double stated_dpi = 0;
    try {
        stated_dpi = check_resolution(path, slices[0].x_dpi, slices[0].y_dpi, options);
    } catch (const image_load_error&) {
        if (options.any_resolution) throw;
        // Said as the page says it: where the image is drawn, not a field.
        char dpi[64];
        std::snprintf(dpi, sizeof dpi, "%.6g x %.6g", slices[0].x_dpi, slices[0].y_dpi);
        fail(path, "page " + std::to_string(options.page) + " draws its scanned image at " + dpi +
                       " dpi; positions are measured in 600-dpi pixels (rescan at 600 dpi, or take the pixels as "
                       "600-dpi pixels with --dpi 600)");
    }

    image_header header;
    header.width = slices[0].width;
    header.height = static_cast<int>(height);
    header.stated_dpi = stated_dpi;
    header.orientation = shown_orientation(path, options.page, page, slices);
    header.bilevel = true;
    for (const image_on_page& s : slices) header.bilevel &= is_bilevel(QPDFObjectHandle(s.image).getDict());
    row_sink* sink = target.start(header);
    if (sink == nullptr) return;
    // An image drawn as many slices is decoded once where that costs most
    // (JBIG2: the budget keeps the page decoded).
    const std::shared_ptr<cpu_budget> budget = options.budget ? options.budget : std::make_shared<cpu_budget>();
    int row = 0;
    for (const image_on_page& s : slices) {
        slice_sink slice(*sink, row, s.height);
        decode_image(path, pdf, s.image, slice, *budget);
        row += s.height;
    }
}

}  // namespace

// Opens the file with qpdf and decodes the page (decode_page); every failure
// is an image_load_error naming the file.
void decode_pdf(const scan_file& file, const image_load_options& options, decode_target& target) {
    const std::string& path = file->path();
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    try {
        try {
            pdf.processFile(path.c_str(), file->open_stream(), true);
        } catch (const QPDFExc& e) {
            if (e.getErrorCode() == qpdf_e_password) {
                fail(path, "encrypted PDF: save the scan without a password or encryption");
            }
            throw;
        }
        if (pdf.isEncrypted()) fail(path, "encrypted PDF: save the scan without a password or encryption");
        if (pdf.anyWarnings()) fail(path, "damaged PDF: " + pdf.getWarnings().front().getMessageDetail());
        decode_page(path, pdf, options, target);
    } catch (const image_load_error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const QPDFExc& e) {
        fail(path, "damaged PDF: " + e.getMessageDetail());
    } catch (const std::exception& e) {
        fail(path, "damaged PDF: " + file_name_text(e.what()));  // qpdf's messages may name the file
    }
}

}  // namespace tovelandrix::host::detail
