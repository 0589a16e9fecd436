import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import FeaturePanel from '../../src/views/FeaturePanel.vue'
import { formatPageList, readPageList, togglePage } from '../../src/composables/pageList'
import { flush, installFakeIpc, mountWith } from './mountApp'

describe('page lists', () => {
  it.each([
    [[], ''],
    [[4], '4'],
    [[1, 2, 3, 7], '1-3,7'],
    [[3, 1, 2], '3,1-2'],
    [[5, 4, 3], '5,4,3'],
    [[1, 2, 4, 5, 9, 10, 11], '1-2,4-5,9-11'],
  ])('writes %j as %s', (pages, text) => {
    expect(formatPageList(pages)).toBe(text)
  })

  it.each([
    ['1-3,7', 10, [1, 2, 3, 7]],
    ['3, 1-2', 10, [3, 1, 2]],
    ['8-', 10, [8, 9, 10]],
    ['9-12，2', 10, [9, 10, 2]],
    ['2,2,1-3', 10, [2, 1, 3]],
    // Pieces the run would refuse are not shown as picked.
    ['0,x,3-1,11,4', 10, [4]],
    ['', 10, []],
    ['1-3', 0, []],
  ])('reads %s of %i pages as %j', (text, total, pages) => {
    expect(readPageList(text, total)).toEqual(pages)
  })

  it('reads back what it writes', () => {
    for (const pages of [
      [1, 2, 3, 7],
      [3, 1, 2],
      [10, 9, 1],
    ]) {
      expect(readPageList(formatPageList(pages), 10)).toEqual(pages)
    }
  })

  it('picks a page at the end and lets a picked one go', () => {
    expect(togglePage([3, 1], 2)).toEqual([3, 1, 2])
    expect(togglePage([3, 1, 2], 1)).toEqual([3, 2])
  })
})

// An observer the test drives: it says which tiles came into view.
class FakeObserver {
  static last: FakeObserver | null = null
  seen: Element[] = []
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeObserver.last = this
  }
  observe(el: Element) {
    this.seen.push(el)
  }
  disconnect() {}
  show(el: Element) {
    this.callback(
      [{ target: el, isIntersecting: true } as IntersectionObserverEntry],
      this as unknown as IntersectionObserver,
    )
  }
}

describe('page picker in the page tools panel', () => {
  beforeEach(() => vi.stubGlobal('IntersectionObserver', FakeObserver))
  afterEach(() => {
    vi.unstubAllGlobals()
    delete window.__KESTROVA_IPC__
    document.body.innerHTML = ''
    localStorage.clear()
  })

  // A shell whose first file has 30 pages; the second is locked.
  function shell() {
    return installFakeIpc({
      fs_exists: (args: { paths: string[] }) => args.paths.map(() => true),
      pdf_thumbnails: (args: { path: string; first: number; count: number }) => {
        if (args.path.endsWith('locked.pdf')) {
          throw new Error('the PDF document is protected by a password')
        }
        const last = Math.min(30, args.first + args.count - 1)
        const pages = []
        for (let page = args.first; page <= last; page++) {
          pages.push({ page, width: 60, height: 80, src: `data:image/png;base64,p${page}` })
        }
        return { pageCount: 30, pages }
      },
    })
  }

  async function openWith(paths: string[]) {
    const fake = shell()
    const w = mountWith(FeaturePanel, { featureId: 'pdfpages' })
    window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: paths }))
    await flush()
    await flush()
    return { w, fake }
  }

  const pagesField = (w: ReturnType<typeof mountWith>) =>
    w.get('#opt-pages').element as HTMLInputElement
  const tiles = (w: ReturnType<typeof mountWith>) => w.findAll('[data-testid="page-thumb"]')
  const pressed = (w: ReturnType<typeof mountWith>) =>
    tiles(w)
      .filter((t) => t.attributes('aria-pressed') === 'true')
      .map((t) => Number(t.text().trim()))
  const thumbCalls = (fake: ReturnType<typeof installFakeIpc>) =>
    fake.invoke.mock.calls.filter(([cmd]) => cmd === 'pdf_thumbnails').map(([, args]) => args)

  it('shows the first file’s pages, fetching pictures a batch at a time as they come into view', async () => {
    const { w, fake } = await openWith(['/p/a.pdf', '/p/locked.pdf'])
    expect(thumbCalls(fake)).toEqual([{ path: '/p/a.pdf', first: 1, count: 12, size: 240 }])
    expect(tiles(w)).toHaveLength(30)
    expect(w.findAll('[data-testid="page-thumb-img"]')).toHaveLength(12)
    expect(w.get('[data-testid="page-picker-count"]').text()).toBe('已选 0 / 30 页')

    const observer = FakeObserver.last!
    observer.show(observer.seen[19]) // page 20
    observer.show(observer.seen[22]) // page 23: the same batch, not asked again
    observer.show(observer.seen[3]) // page 4: already there
    await flush()
    await flush()
    expect(thumbCalls(fake).map((a) => a.first)).toEqual([1, 13])
    expect(w.findAll('[data-testid="page-thumb-img"]')).toHaveLength(24)
    expect(w.findAll('[data-testid="page-thumb-img"]')[20].attributes('src')).toBe(
      'data:image/png;base64,p21',
    )
  })

  it('fills the page field from clicks and shows what the field picks', async () => {
    const { w } = await openWith(['/p/a.pdf'])
    for (const page of [7, 3, 1, 2]) await tiles(w)[page - 1].trigger('click')
    expect(pagesField(w).value).toBe('1-3,7')
    expect(w.get('[data-testid="page-picker-count"]').text()).toBe('已选 4 / 30 页')
    await tiles(w)[2].trigger('click')
    expect(pagesField(w).value).toBe('1-2,7')

    await w.get('#opt-pages').setValue('28-')
    expect(pressed(w)).toEqual([28, 29, 30])
    await w.get('[data-testid="page-picker-clear"]').trigger('click')
    expect(pagesField(w).value).toBe('')
    expect(pressed(w)).toEqual([])
  })

  it('keeps the order of the clicks as the new order when reordering, numbering the picks', async () => {
    const { w } = await openWith(['/p/a.pdf'])
    const settings = (await import('../../src/stores/settings')).useSettingsStore()
    settings.setOption('pdfpages', 'mode', 'reorder')
    await flush()
    for (const page of [5, 6, 1]) await tiles(w)[page - 1].trigger('click')
    expect(pagesField(w).value).toBe('5-6,1')
    expect(w.findAll('[data-testid="page-thumb-mark"]').map((m) => m.text())).toEqual([
      '3',
      '1',
      '2',
    ])
  })

  it("shows the back end's words when the pages cannot be read", async () => {
    const { w } = await openWith(['/p/locked.pdf', '/p/a.pdf'])
    expect(w.get('[data-testid="page-picker-error"]').text()).toBe(
      'the PDF document is protected by a password',
    )
    expect(tiles(w)).toHaveLength(0)
  })
})
