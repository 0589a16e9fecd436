// Page lists as the page tools read them ("1-3,7,9-"): written from the pages picked on the
// thumbnails, and read back so that typing in the field shows which pages it picks.

// The pages in the order given, runs of consecutive ascending pages joined: [1,2,3,7] → "1-3,7",
// [3,1,2] → "3,1-2".
export function formatPageList(pages: readonly number[]): string {
  const pieces: string[] = []
  let start = 0
  while (start < pages.length) {
    let end = start
    while (end + 1 < pages.length && pages[end + 1] === pages[end] + 1) end++
    pieces.push(end > start ? `${pages[start]}-${pages[end]}` : `${pages[start]}`)
    start = end + 1
  }
  return pieces.join(',')
}

// The pages a list names within 1..total, in the order written, each once. Pieces the back end
// would refuse are left out here; the run itself reports them.
export function readPageList(text: string, total: number): number[] {
  const seen = new Set<number>()
  for (const raw of text.split(/[,，]/)) {
    const piece = raw.trim()
    const match = /^(\d+)(?:\s*-\s*(\d*))?$/.exec(piece)
    if (!match) continue
    const from = Number(match[1])
    const to = match[2] === undefined ? from : match[2] === '' ? total : Number(match[2])
    if (from < 1 || to < from) continue
    for (let page = from; page <= Math.min(to, total); page++) seen.add(page)
  }
  return [...seen]
}

// A click on a page: picked pages are let go, others join at the end.
export function togglePage(pages: readonly number[], page: number): number[] {
  return pages.includes(page) ? pages.filter((p) => p !== page) : [...pages, page]
}
