/*
 * Looks up SANE options by name on an open handle, then sets them from text or numbers, or reads
 * them back. Text is checked against the option's type, size and constraint before
 * sane_control_option is called, so most bad values are refused with a message listing what is
 * offered. Every lookup walks the descriptors afresh from option 0, which holds the option count,
 * and no index is kept between calls. Setting throws sane_failure naming the device and option;
 * reading returns nullopt instead. The listed, offered, nearest, largest and smallest helpers read
 * the same constraints to describe allowed values or pick one.
 */
#include "sane_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace timing_adjust {
namespace {

std::string lower(std::string s) {
    // Casting each byte to unsigned char keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool is_number_option(const SANE_Option_Descriptor& d) {
    return d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED;
}

double word_value(const SANE_Option_Descriptor& d, SANE_Word w) {
    // A fixed word holds a scaled fraction and is unscaled; an int word is taken as it is.
    return d.type == SANE_TYPE_FIXED ? fixed_to_double(w) : static_cast<double>(w);
}

std::string number_text(double v) {
    std::ostringstream s;
    // The default stream format (six significant digits) prints 0.5 as 0.5 and 300 as 300, without
    // trailing zeros.
    s << v;
    return s.str();
}

// The text as a number of the option's type, in the option's words: a
// whole number for an int option, a decimal for a fixed one. Nothing left
// over, and within the word's range.
std::optional<SANE_Word> parse_word(const SANE_Option_Descriptor& d, const std::string& text) {
    // Leading space is refused here because strtol and strtod would otherwise skip it quietly.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    if (d.type == SANE_TYPE_INT) {
        const long v = std::strtol(text.c_str(), &end, 10);
        // Anything left after the digits makes *end non-zero, so '300' gives 300 and '300dpi' is
        // refused; long may be wider than a word, hence the explicit 32-bit range check.
        if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return static_cast<SANE_Word>(v);
    }
    // Decimal only, as every number of the command (strtod also reads hexadecimal).
    if (text.find_first_of("xX") != std::string::npos) return std::nullopt;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    // Example: with the 16-bit shift, 2.5 becomes 2.5 × 65536 = 163840, rounded to the nearest
    // word.
    const double scaled = std::nearbyint(v * (1 << SANE_FIXED_SCALE_SHIFT));
    if (scaled < INT32_MIN || scaled > INT32_MAX) return std::nullopt;
    return static_cast<SANE_Word>(scaled);
}

std::optional<SANE_Bool> parse_bool(const std::string& text) {
    const std::string t = lower(text);
    // Accepted words are matched after lowering, so YES and On both count as true.
    if (t == "yes" || t == "true" || t == "on" || t == "1") return SANE_TRUE;
    if (t == "no" || t == "false" || t == "off" || t == "0") return SANE_FALSE;
    return std::nullopt;
}

bool word_allowed(const SANE_Option_Descriptor& d, SANE_Word w) {
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr) {
        const SANE_Range& r = *d.constraint.range;
        if (w < r.min || w > r.max) return false;
        // Steps are counted from min, and the long long difference cannot overflow. Example: min
        // 50, quant 25: 100 passes ((100−50) % 25 = 0), 110 fails (60 % 25 = 10).
        return r.quant == 0 || (static_cast<long long>(w) - r.min) % r.quant == 0;
    }
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list != nullptr) {
        const SANE_Word* list = d.constraint.word_list;
        // Element 0 of a word list holds the count, and the values follow it.
        return std::find(list + 1, list + 1 + list[0], w) != list + 1 + list[0];
    }
    return true;
}

}  // namespace

double fixed_to_double(SANE_Word w) { return SANE_UNFIX(w); }

// Option 0's value is the number of options, counting option 0 itself, so the search starts at 1.
// Group entries are skipped because they name no option; a missing descriptor 0, a failed count
// read or an unknown name all give -1.
int sane_options::index_of(const std::string& name) const {
    SANE_Int count = 0;
    const SANE_Option_Descriptor* first = sane_get_option_descriptor(handle_, 0);
    if (first == nullptr ||
        sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
        return -1;
    }
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
        if (d != nullptr && d->name != nullptr && d->type != SANE_TYPE_GROUP && name == d->name) return i;
    }
    return -1;
}

const SANE_Option_Descriptor* sane_options::find(const std::string& name) const {
    const int i = index_of(name);
    return i < 0 ? nullptr : sane_get_option_descriptor(handle_, i);
}

bool sane_options::settable(const std::string& name) const {
    const SANE_Option_Descriptor* d = find(name);
    // An option counts as settable only if it exists and is both active and software-settable.
    return d != nullptr && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

void sane_options::control(int index, const SANE_Option_Descriptor& d, SANE_Action action, void* value,
                           const std::string& shown) {
    SANE_Int info = 0;
    const SANE_Status s = sane_control_option(handle_, index, action, value, &info);
    if (s != SANE_STATUS_GOOD) {
        // The message shows the value as the user wrote it, or as chosen, rather than the raw
        // word.
        throw sane_failure(device_ + ": cannot set " + d.name + " to " + shown + ": " + sane_strstatus(s));
    }
}

void sane_options::set(const std::string& name, const std::string& value) {
    const int index = index_of(name);
    const SANE_Option_Descriptor* d = index < 0 ? nullptr : sane_get_option_descriptor(handle_, index);
    if (d == nullptr) {
        throw sane_failure(device_ + " has no option '" + name + "' (scanimage --help -d " + device_ +
                           " lists its options)");
    }
    if (!SANE_OPTION_IS_ACTIVE(d->cap)) {
        throw sane_failure(device_ + ": option " + name + " is inactive (another option turns it on)");
    }
    if (!SANE_OPTION_IS_SETTABLE(d->cap)) throw sane_failure(device_ + ": option " + name + " cannot be set");
    // The word auto, in any case, sets an option that offers automatic mode to automatic; on any
    // other option it is parsed as an ordinary value.
    if ((d->cap & SANE_CAP_AUTOMATIC) != 0 && lower(value) == "auto") {
        control(index, *d, SANE_ACTION_SET_AUTO, nullptr, value);
        return;
    }
    const std::string what = device_ + ": option " + name;
    switch (d->type) {
        case SANE_TYPE_BOOL: {
            const std::optional<SANE_Bool> b = parse_bool(value);
            if (!b) throw sane_failure(what + " takes yes or no, not '" + value + "'");
            SANE_Bool v = *b;
            control(index, *d, SANE_ACTION_SET_VALUE, &v, value);
            return;
        }
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            // Only single-word options can be set from one value; a larger size means an array.
            if (d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) {
                throw sane_failure(what + " holds a list of values, which cannot be set here");
            }
            const std::optional<SANE_Word> w = parse_word(*d, value);
            const std::string kind = d->type == SANE_TYPE_INT ? "a whole number" : "a number";
            if (!w) throw sane_failure(what + " takes " + kind + ", not '" + value + "'");
            // The range or list is checked before calling the device, so the message can list the
            // values offered.
            if (!word_allowed(*d, *w)) throw sane_failure(what + " takes " + offered(*d) + ", not " + value);
            SANE_Word v = *w;
            control(index, *d, SANE_ACTION_SET_VALUE, &v, value);
            return;
        }
        case SANE_TYPE_STRING: {
            std::string chosen = value;
            const std::vector<std::string> list = listed_strings(*d);
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
                // List entries match regardless of case, and the device's own spelling is what
                // gets sent.
                const auto it = std::find_if(list.begin(), list.end(),
                                             [&](const std::string& s) { return lower(s) == lower(value); });
                if (it == list.end()) throw sane_failure(what + " takes " + offered(*d) + ", not '" + value + "'");
                chosen = *it;
            }
            // The size includes the terminating NUL, so the text must be at least one byte
            // shorter. Example: size 8 takes up to 7 characters.
            if (d->size <= 0 || chosen.size() >= static_cast<std::size_t>(d->size)) {
                throw sane_failure(what + " takes at most " + std::to_string(std::max(d->size - 1, 0)) +
                                   " characters");
            }
            // The buffer has the option's full size and is zero-filled, so the copied text is
            // always terminated.
            std::vector<char> buffer(static_cast<std::size_t>(d->size), '\0');
            std::memcpy(buffer.data(), chosen.data(), chosen.size());
            control(index, *d, SANE_ACTION_SET_VALUE, buffer.data(), chosen);
            return;
        }
        case SANE_TYPE_BUTTON:
            // A button carries no value; setting it just presses it.
            control(index, *d, SANE_ACTION_SET_VALUE, nullptr, value);
            return;
        case SANE_TYPE_GROUP:
            break;
    }
    // Group entries, and any type the switch does not name, end here.
    throw sane_failure(what + " cannot be set");
}

void sane_options::set_number(const std::string& name, double value) {
    const int index = index_of(name);
    const SANE_Option_Descriptor* d = index < 0 ? nullptr : sane_get_option_descriptor(handle_, index);
    if (d == nullptr || !is_number_option(*d) || d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) {
        throw sane_failure(device_ + ": option " + name + " is not a number");
    }
    // No range or list check is made here: the value is only rounded to a word, and the device's
    // answer decides, with a refusal thrown by control.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? static_cast<SANE_Word>(std::nearbyint(value * (1 << SANE_FIXED_SCALE_SHIFT)))
                                              : static_cast<SANE_Word>(std::nearbyint(value));
    control(index, *d, SANE_ACTION_SET_VALUE, &w, number_text(value));
}

std::optional<double> sane_options::number(const std::string& name) const {
    const int index = index_of(name);
    const SANE_Option_Descriptor* d = index < 0 ? nullptr : sane_get_option_descriptor(handle_, index);
    // Array options are read whole, into a buffer of their full size, but only the first word is
    // returned.
    if (d == nullptr || !is_number_option(*d) || d->size < static_cast<SANE_Int>(sizeof(SANE_Word))) {
        return std::nullopt;
    }
    std::vector<SANE_Word> words(static_cast<std::size_t>(d->size) / sizeof(SANE_Word));
    if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return word_value(*d, words[0]);
}

std::optional<std::string> sane_options::text(const std::string& name) const {
    const int index = index_of(name);
    const SANE_Option_Descriptor* d = index < 0 ? nullptr : sane_get_option_descriptor(handle_, index);
    if (d == nullptr || d->type != SANE_TYPE_STRING || d->size <= 0) return std::nullopt;
    // One byte beyond the option's size keeps the buffer terminated even if the backend fills
    // every byte.
    std::vector<char> buffer(static_cast<std::size_t>(d->size) + 1, '\0');
    if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD) {
        return std::nullopt;
    }
    return std::string(buffer.data());
}

std::vector<double> sane_options::listed_numbers(const SANE_Option_Descriptor& d) const {
    std::vector<double> out;
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list != nullptr) {
        for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i) out.push_back(word_value(d, d.constraint.word_list[i]));
    } else if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr) {
        // A range yields only its two ends, not the steps between them.
        out.push_back(word_value(d, d.constraint.range->min));
        out.push_back(word_value(d, d.constraint.range->max));
    }
    return out;
}

std::vector<std::string> sane_options::listed_strings(const SANE_Option_Descriptor& d) const {
    std::vector<std::string> out;
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list != nullptr) {
        for (const SANE_String_Const* s = d.constraint.string_list; *s != nullptr; ++s) out.emplace_back(*s);
    }
    return out;
}

std::string sane_options::offered(const SANE_Option_Descriptor& d) const {
    std::string text;
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr) {
        const SANE_Range& r = *d.constraint.range;
        text = number_text(word_value(d, r.min)) + ".." + number_text(word_value(d, r.max));
        // The step is shown in the option's own units, as min and max are.
        if (r.quant != 0) text += " in steps of " + number_text(word_value(d, r.quant));
        return text;
    }
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        for (double v : listed_numbers(d)) text += (text.empty() ? "" : ", ") + number_text(v);
        return text;
    }
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const std::string& s : listed_strings(d)) text += (text.empty() ? "" : ", ") + s;
        return text;
    }
    // Reached when no constraint applies; a bool option would also be described as any number.
    return d.type == SANE_TYPE_STRING ? "any text" : "any number";
}

double sane_options::nearest(const SANE_Option_Descriptor& d, double value) const {
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr) {
        const SANE_Range& r = *d.constraint.range;
        const double lo = word_value(d, r.min);
        const double hi = word_value(d, r.max);
        // The value is clamped into the range, then rounded to the nearest step counted from lo,
        // stepping back once if rounding passes hi. Example: range 50..1200 step 100, value 1200:
        // 1150/100 = 11.5 rounds to 12, giving 1250, so the result is 1150.
        double v = std::clamp(value, lo, hi);
        if (r.quant != 0) {
            const double q = word_value(d, r.quant);
            v = lo + std::round((v - lo) / q) * q;
            if (v > hi) v -= q;
        }
        return v;
    }
    const std::vector<double> list = listed_numbers(d);
    if (list.empty()) return value;
    // Only a word list remains here; the closest entry wins and a tie goes to the larger one.
    // Example: list 300, 600 and value 450 gives 600. With no constraint the value comes back
    // unchanged.
    return *std::min_element(list.begin(), list.end(), [value](double a, double b) {
        return std::fabs(a - value) < std::fabs(b - value) || (std::fabs(a - value) == std::fabs(b - value) && a > b);
    });
}

// For a range these are its ends, for a word list its extremes; nullopt when the option has no
// numeric constraint.
std::optional<double> sane_options::largest(const SANE_Option_Descriptor& d) const {
    const std::vector<double> list = listed_numbers(d);
    if (list.empty()) return std::nullopt;
    return *std::max_element(list.begin(), list.end());
}

std::optional<double> sane_options::smallest(const SANE_Option_Descriptor& d) const {
    const std::vector<double> list = listed_numbers(d);
    if (list.empty()) return std::nullopt;
    return *std::min_element(list.begin(), list.end());
}

}  // namespace timing_adjust
