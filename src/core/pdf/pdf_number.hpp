#pragma once

#include <string>

namespace kestrova {

// Appends a number in PDF real syntax: plain decimal (never an exponent), "." as the
// separator whatever the locale, the shortest digits that read back as the same float.
// A value that is not finite is written as "0": content streams must stay valid.
void append_pdf_number(std::string& out, float value);

std::string pdf_number(float value);

}  // namespace kestrova
