#pragma once

#include <xlsxwriter.h>

namespace kestrova {

// Saves and frees the workbook. The writer dates the document with gmtime(), whose one buffer
// workbooks saved on other threads would share, so every close in the process goes through
// here.
lxw_error close_workbook(lxw_workbook* workbook);

}  // namespace kestrova
