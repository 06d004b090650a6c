// Reading scans at any resolution from 150 to 1200 dpi. While an
// any_resolution_scope lives on a thread, the loads on that thread accept a
// stated resolution in that range (the same across and along) instead of
// requiring 600 dpi, and the scope keeps the resolution the file stated.
#ifndef TOVELANDRIX_HOST_IMAGE_ANY_RESOLUTION_H
#define TOVELANDRIX_HOST_IMAGE_ANY_RESOLUTION_H

namespace tovelandrix::host {

class any_resolution_scope {
public:
    any_resolution_scope();
    ~any_resolution_scope();
    any_resolution_scope(const any_resolution_scope&) = delete;
    any_resolution_scope& operator=(const any_resolution_scope&) = delete;

    // The resolution the last file loaded stated, 0 when none.
    double stated_dpi() const { return stated_dpi_; }

    // The scope open on this thread, or nullptr.
    static any_resolution_scope* current();
    void set_stated_dpi(double dpi) { stated_dpi_ = dpi; }

private:
    double stated_dpi_ = 0;
    any_resolution_scope* outer_;
};

}  // namespace tovelandrix::host

#endif
