// Per-file state of a run, read from the back end's progress messages, its result and its
// error text.

// missing: the listed file is no longer on the disk.
export type RowStatus = 'ready' | 'running' | 'done' | 'error' | 'missing'

export interface RowState {
  status: RowStatus
  outputs: string[]
  message: string
}

export interface FileResult {
  input: string
  outputs: string[]
}

const PREFIX = /^\[(\d+)\/(\d+)\] /
const WRITTEN_LINE = /^已完成 \d+ \/ \d+ 个文件$/

export function readyRows(count: number): RowState[] {
  return Array.from({ length: count }, () => ({ status: 'ready', outputs: [], message: '' }))
}

// File k of n, from a message of a run with several inputs ("[k/n] ...").
export function batchPosition(message: string): { index: number; total: number } | null {
  const m = PREFIX.exec(message)
  if (!m) return null
  const k = Number(m[1])
  const n = Number(m[2])
  return k >= 1 && k <= n ? { index: k - 1, total: n } : null
}

// Rows at the start of a run: a run whose files make one output works on all of them at once;
// otherwise the first file starts and the others wait for their turn.
export function startRows(count: number, joined: boolean): RowState[] {
  return readyRows(count).map((row, i) => ({
    ...row,
    status: joined || i === 0 ? 'running' : 'ready',
  }))
}

// File `index` is being converted: the ones before it have finished unless they failed.
export function advanceRows(rows: readonly RowState[], index: number): RowState[] {
  return rows.map((row, i) => {
    if (i < index && row.status !== 'error') return { ...row, status: 'done' }
    if (i === index && row.status !== 'error') return { ...row, status: 'running' }
    return row
  })
}

function asFileResults(value: unknown): FileResult[] | null {
  if (!Array.isArray(value)) return null
  const results: FileResult[] = []
  for (const entry of value) {
    if (typeof entry !== 'object' || entry === null) return null
    const { input, outputs } = entry as Record<string, unknown>
    if (typeof input !== 'string' || !Array.isArray(outputs)) return null
    results.push({ input, outputs: outputs.filter((o): o is string => typeof o === 'string') })
  }
  return results
}

// Rows after success. With one input it owns every output; with several, the result's per-file
// list says which outputs belong to which input; a run that joins its inputs has one output for
// all of them, shown in the result box only.
export function rowsAfterSuccess(
  files: readonly string[],
  outputs: readonly string[],
  perFile: unknown,
): RowState[] {
  const byInput = new Map((asFileResults(perFile) ?? []).map((r) => [r.input, r.outputs]))
  return files.map((path) => ({
    status: 'done',
    outputs: files.length === 1 ? [...outputs] : [...(byInput.get(path) ?? [])],
    message: '',
  }))
}

export interface BatchFailure {
  rows: RowState[]
  written: string[]
}

// Rows after a failed run that joins its inputs (a merge): nothing was written. When the error
// names exactly one of the inputs, that one is the cause and the others stay ready to run;
// otherwise every row fails.
export function rowsAfterJoinedFailure(files: readonly string[], error: string): BatchFailure {
  // A path that is a prefix of a longer named path is not itself named.
  const named = files.filter(
    (p) => error.includes(p) && !files.some((q) => q !== p && q.includes(p) && error.includes(q)),
  )
  const cause = new Set(named).size === 1 && files.length > 1 ? named[0] : null
  return {
    rows: files.map((path) =>
      cause === null || path === cause
        ? { status: 'error', outputs: [], message: error }
        : { status: 'ready', outputs: [], message: '' },
    ),
    written: [],
  }
}

// Rows after a failed run. The error of a run with several inputs has a line "{path}: {error}"
// per failed file, then "已完成 k / n 个文件" and the written paths; the files not named there
// were converted. Any other error (one input, or a run that failed as a whole) fails every row.
export function rowsAfterFailure(files: readonly string[], error: string): BatchFailure {
  const lines = error.split('\n')
  const summary = lines.findIndex((line) => WRITTEN_LINE.test(line))
  const failures = new Map<string, string>()
  if (files.length > 1 && summary >= 0) {
    let current: string | null = null
    for (const line of lines.slice(0, summary)) {
      // The longest listed path that starts the line: a path may itself hold ": ".
      const path = files
        .filter((p) => line.startsWith(p + ': '))
        .sort((a, b) => b.length - a.length)[0]
      if (path !== undefined && !failures.has(path)) {
        current = path
        failures.set(path, line.slice(path.length + 2))
      } else if (current !== null) {
        // An error text of several lines continues until the next file's line.
        failures.set(current, failures.get(current) + '\n' + line)
      }
    }
  }
  if (failures.size === 0) {
    return {
      rows: files.map(() => ({ status: 'error', outputs: [], message: error })),
      written: [],
    }
  }
  return {
    rows: files.map((path) =>
      failures.has(path)
        ? { status: 'error', outputs: [], message: failures.get(path)! }
        : { status: 'done', outputs: [], message: '' },
    ),
    written: lines.slice(summary + 1).filter((line) => line !== ''),
  }
}
