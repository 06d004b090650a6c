// Loading a scan named on the command line.
#ifndef TIMING_ADJUST_SCAN_INPUT_H
#define TIMING_ADJUST_SCAN_INPUT_H

#include <memory>
#include <string>

#include "gray_image.h"

namespace timing_adjust {

// Loads the scan, or throws usage_failure with one line naming the file and
// the reason: unreadable, not an image, not 600 dpi, or far too small to be
// a 600-dpi scan of a chart paper. page counts from 1 (files of several
// pages: TIFF, PDF). windows_only: a compressed scan keeps only the pixels
// of the probe windows of every table (enough for the analyses; a picture or
// a report of the whole scan decodes the rest again).
std::shared_ptr<const tovelandrix::host::gray_image> load_scan(const std::string& path, bool assume_600dpi,
                                                               int page = 1, bool windows_only = false);

// Throws usage_failure naming path when the image is far too small to be a
// 600-dpi scan of a chart sheet.
void check_scan_size(const tovelandrix::host::gray_image& image, const std::string& path);

}  // namespace timing_adjust

#endif
