// Pure helpers of the panel's file list. Paths are unique in the list, so rows and the
// selection are keyed by path.

export function extensionOf(path: string): string {
  const dot = path.lastIndexOf('.')
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return dot < 0 || dot < cut ? '' : '.' + path.slice(dot + 1).toLowerCase()
}

// Splits dropped paths into those of an accepted type and the others, which the panel names
// in a notice instead of listing.
export function filterDropped(
  paths: readonly string[],
  accept: readonly string[],
): { kept: string[]; rejected: string[] } {
  const wanted = new Set(accept.map((a) => a.toLowerCase()))
  const kept: string[] = []
  const rejected: string[] = []
  for (const p of paths) (wanted.has(extensionOf(p)) ? kept : rejected).push(p)
  return { kept, rejected }
}

// Characters no output name may hold: path separators, and what some file systems refuse.
const REFUSED_NAME = /[/\\:*?"<>|\u0000-\u001f]/

// Why an output name typed by the user cannot be used, or null when it can (empty is fine).
export function outputNameProblem(name: string): 'separator' | 'character' | 'dots' | null {
  const trimmed = name.trim()
  if (trimmed === '') return null
  if (/[/\\]/.test(trimmed)) return 'separator'
  if (REFUSED_NAME.test(trimmed)) return 'character'
  if (/^\.+$/.test(trimmed)) return 'dots'
  return null
}

// Appends the paths not listed yet, in their order; a path given twice is added once.
export function addPaths(current: readonly string[], incoming: readonly string[]): string[] {
  const seen = new Set(current)
  const next = [...current]
  for (const path of incoming) {
    if (path === '' || seen.has(path)) continue
    seen.add(path)
    next.push(path)
  }
  return next
}

// Moves the item at `from` to position `to` (both clamped to the list); other items keep order.
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const next = [...items]
  if (from < 0 || from >= next.length) return next
  const target = Math.max(0, Math.min(next.length - 1, to))
  const [item] = next.splice(from, 1)
  next.splice(target, 0, item)
  return next
}

// Folder of a path: everything before the last slash or backslash.
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return cut > 0 ? path.slice(0, cut) : path
}

export function defaultOutputDir(currentDir: string, files: readonly string[]): string {
  if (currentDir || files.length === 0) return currentDir
  return folderOf(files[0]) || currentDir
}

export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return path.slice(cut + 1)
}

// A path as its folder part (with the trailing separator) and its file name.
export function splitPath(path: string): { dir: string; name: string } {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
  return { dir: path.slice(0, cut + 1), name: path.slice(cut + 1) }
}
