// A SANE device's options by name: reading them, and setting them from text
// checked against the option's type and constraint, as scanimage takes them.
#ifndef TIMING_ADJUST_SANE_OPTIONS_H
#define TIMING_ADJUST_SANE_OPTIONS_H

#include <sane/sane.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace timing_adjust {

// What a device or its options refuse; the message is the one line shown.
class sane_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class sane_options {
public:
    sane_options(SANE_Handle handle, std::string device) : handle_(handle), device_(std::move(device)) {}

    // The option's descriptor, or nullptr when the device has no option of
    // that name. Descriptors are looked up afresh: setting an option may
    // change the others.
    const SANE_Option_Descriptor* find(const std::string& name) const;
    bool settable(const std::string& name) const;

    // Sets the option from text: yes/no for a bool, a number for an int or
    // fixed option, one of the listed strings, "auto" where the device can
    // choose itself. Throws sane_failure naming the device, the option and
    // what it takes.
    void set(const std::string& name, const std::string& value);
    // Sets a number option (int or fixed) to value, which the caller has
    // taken from the option's constraint.
    void set_number(const std::string& name, double value);
    // The current value of an int or fixed option.
    std::optional<double> number(const std::string& name) const;
    // The value of a string option.
    std::optional<std::string> text(const std::string& name) const;

    // The values a number option may take, as "75, 150, 300" or "50..1200
    // (in steps of 1)"; the strings of a string option, as "Flatbed, ADF".
    std::string offered(const SANE_Option_Descriptor& d) const;
    // The numbers of a word list, or the range's minimum and maximum.
    std::vector<double> listed_numbers(const SANE_Option_Descriptor& d) const;
    std::vector<std::string> listed_strings(const SANE_Option_Descriptor& d) const;
    // The number the option takes nearest to value (quantized within a range).
    double nearest(const SANE_Option_Descriptor& d, double value) const;
    // The largest and smallest number the option takes.
    std::optional<double> largest(const SANE_Option_Descriptor& d) const;
    std::optional<double> smallest(const SANE_Option_Descriptor& d) const;

    const std::string& device() const { return device_; }

private:
    int index_of(const std::string& name) const;
    void control(int index, const SANE_Option_Descriptor& d, SANE_Action action, void* value,
                 const std::string& shown);

    SANE_Handle handle_;
    std::string device_;
};

// A number as SANE_Fixed and back.
double fixed_to_double(SANE_Word w);

}  // namespace timing_adjust

#endif
