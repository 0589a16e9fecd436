// Stands in for <qpdf/JSON.hh> of QPDF before 11.4 when clang compiles in C++20 mode: that header
// keeps a std::vector of its still incomplete JSON class, and clang checks the vector's constexpr
// destructor there and fails. Kestrova never uses QPDF's JSON, so the other QPDF headers only
// need the class declared. CMakeLists.txt puts this folder first for such builds only.
#ifndef JSON_HH
#define JSON_HH

#include <qpdf/DLL.h>
#include <qpdf/Types.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <qpdf/PointerHolder.hh>
#include <set>
#include <string>
#include <vector>

class JSON;

#endif  // JSON_HH
