// Pure helpers of the feature panel's file handling.

export function extensionOf(path: string): string {
  const dot = path.lastIndexOf('.')
  return dot < 0 ? '' : '.' + path.slice(dot + 1).toLowerCase()
}

// Keeps the accepted paths; when none is accepted every dropped path is kept instead.
export function filterDropped(paths: readonly string[], accept: readonly string[]): string[] {
  const wanted = new Set(accept.map((a) => a.toLowerCase()))
  const kept = paths.filter((p) => wanted.has(extensionOf(p)))
  return kept.length > 0 ? kept : [...paths]
}

// Folder of the first file: everything before the last slash or backslash.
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

// Selection after deleting one row: its index goes, the ones above move down by one.
export function selectionAfterDelete(selection: ReadonlySet<number>, removed: number): Set<number> {
  const next = new Set<number>()
  for (const i of selection) {
    if (i < removed) next.add(i)
    else if (i > removed) next.add(i - 1)
  }
  return next
}

// Removes the selected rows, highest index first.
export function withoutSelected<T>(items: readonly T[], selection: ReadonlySet<number>): T[] {
  const next = [...items]
  for (const i of [...selection].sort((a, b) => b - a)) {
    if (i >= 0 && i < next.length) next.splice(i, 1)
  }
  return next
}
