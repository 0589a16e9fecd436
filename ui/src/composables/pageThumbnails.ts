import { reactive, watch, type Ref } from 'vue'
import { errorText, shellBridge } from '../bridge'
import type { PageThumbnail } from '../bridge'

// Pages asked for in one request, and the longer side of each picture in pixels (twice the
// shown size, for sharp pictures on high-density screens).
export const THUMBNAIL_BATCH = 12
export const THUMBNAIL_SIZE = 240

export interface ThumbnailState {
  path: string
  pageCount: number
  pictures: Map<number, PageThumbnail>
  error: string
}

// The page count and pictures of one PDF, fetched in batches as pages come into view. A new
// path starts afresh; answers about a path no longer shown are dropped.
export function usePageThumbnails(path: Ref<string>) {
  const state = reactive<ThumbnailState>({ path: '', pageCount: 0, pictures: new Map(), error: '' })
  const asked = new Set<number>() // first pages of the batches requested for this path

  async function fetchBatch(first: number, count: number) {
    const forPath = state.path
    try {
      const answer = await shellBridge.thumbnails({
        path: forPath,
        first,
        count,
        size: THUMBNAIL_SIZE,
      })
      if (forPath !== state.path) return
      state.pageCount = answer.pageCount
      for (const picture of answer.pages) state.pictures.set(picture.page, picture)
    } catch (error) {
      if (forPath !== state.path) return
      asked.delete(first) // asked again when the page is seen again
      state.error = errorText(error)
    }
  }

  // The page is in view: its batch is fetched unless it already was.
  function need(page: number) {
    if (!state.path || page < 1 || (state.pageCount && page > state.pageCount)) return
    const first = page - ((page - 1) % THUMBNAIL_BATCH)
    if (asked.has(first)) return
    asked.add(first)
    void fetchBatch(first, THUMBNAIL_BATCH)
  }

  watch(
    path,
    (next) => {
      state.path = next
      state.pageCount = 0
      state.pictures = new Map()
      state.error = ''
      asked.clear()
      // The first batch brings the page count with it.
      if (next) need(1)
    },
    { immediate: true },
  )

  return { state, need }
}
