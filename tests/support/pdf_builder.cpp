/*
 * Writes small PDFs and JBIG2 segment bytes for tests. pdf_file numbers the given object texts
 * from 1, notes each one's byte offset as it appends it, then writes a cross-reference table from
 * those offsets and a trailer naming object 1 as root. pdf_stream and one_page_pdf make object
 * texts for pdf_file, and the JBIG2 helpers make bytes a test can put in a stream's data.
 */
#include "pdf_builder.h"

#include <cstdio>

namespace tovelandrix::testing {

std::string pdf_file(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the "N 0 obj" line a
        // reader seeks to.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table starts at object 0 and has one more entry than there are objects; entry 0 is the
    // head of the free list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Every entry is exactly 20 bytes, as the table's fixed layout needs: offset 15 gives
        // "0000000015 00000 n " and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string pdf_stream(const std::string& entries, const std::string& data, long length_delta) {
    // With 10 bytes of data and length_delta -2, /Length reads 8 while all 10 bytes are still
    // written.
    return "<< " + entries + " /Length " + std::to_string(static_cast<long>(data.size()) + length_delta) +
           " >>\nstream\n" + data + "\nendstream";
}

std::vector<std::string> one_page_pdf(double width, double height, const std::string& content,
                                      const std::string& xobjects, const std::vector<std::string>& more) {
    char box[96];
    std::snprintf(box, sizeof box, "[0 0 %.4f %.4f]", width, height);
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box + " /Contents 4 0 R /Resources << /XObject << " +
            xobjects + " >> >> >>",
        pdf_stream("", content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

namespace {

// Big-endian, most significant byte first: 300 gives the bytes 00 00 01 2C.
std::string be32(unsigned v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Segment header: number, flags (the type), no referred-to segments, page 1,
// data length.
std::string segment(unsigned number, unsigned type, const std::string& data) {
    return be32(number) + static_cast<char>(type) + '\0' + '\1' + be32(static_cast<unsigned>(data.size())) + data;
}

}  // namespace

std::string jbig2_generic_page(unsigned width, unsigned height, const std::string& flags_and_data) {
    // 19 bytes: width, height, two zero resolutions, a zero flags byte and two zero bytes.
    const std::string page_info = be32(width) + be32(height) + be32(0) + be32(0) + '\0' + std::string(2, '\0');
    // 17 bytes: width, height, a zero x and y location, and a zero flags byte.
    const std::string region_info = be32(width) + be32(height) + be32(0) + be32(0) + '\0';
    // Segments are numbered 0, 1, 2 in this order; the end-of-page segment carries no data, so its
    // length field is 0.
    return segment(0, 48, page_info) + segment(1, 38, region_info + flags_and_data) + segment(2, 49, "");
}

std::string jbig2_mmr_page(unsigned width, unsigned height, const std::string& group4_data) {
    return jbig2_generic_page(width, height, '\1' + group4_data);  // flags: MMR
}

}  // namespace tovelandrix::testing
