#pragma once

#include <exception>
#include <string>

namespace kestrova::testing {

// The what() of the exception a call throws, or "(no error)" when it returns normally.
template <class Call>
std::string error_text_of(Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace kestrova::testing
