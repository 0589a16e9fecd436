/*
 * Holds one process-wide mutex for the whole save, so no two workbooks close at once.
 */
#include "core/excel/workbook_close.hpp"

#include <mutex>

namespace kestrova {

lxw_error close_workbook(lxw_workbook* workbook) {
    static std::mutex closing;
    const std::lock_guard lock(closing);
    return workbook_close(workbook);
}

}  // namespace kestrova
