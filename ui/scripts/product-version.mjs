// The product's version has one home, the project() call of the top CMakeLists.txt; the UI's
// build and tests read it from there.
import { readFileSync } from 'node:fs'

export function productVersion() {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8')
  const match = /project\(\s*Kestrova\s+VERSION\s+([0-9][0-9.]*)/.exec(cmake)
  if (!match) throw new Error('CMakeLists.txt: no project(Kestrova VERSION ...)')
  return match[1]
}
