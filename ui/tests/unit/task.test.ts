import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useTaskStore, uuidV4 } from '../../src/stores/task'

describe('task store', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('puts new tasks first with their start values', () => {
    const store = useTaskStore()
    const a = store.startTask('pdf2word', ['/a.pdf'], '/out')
    const b = store.startTask('pdfmerge', ['/b.pdf', '/c.pdf'], '/out2')
    expect(store.tasks.map((t) => t.id)).toEqual([b.id, a.id])
    expect(a).toMatchObject({ feature: 'pdf2word', files: ['/a.pdf'], outputDir: '/out', progress: 0, status: 'running', log: [], outputs: [] })
    expect(a.id).not.toBe(b.id)
  })

  it('records progress and messages, skipping empty ones, and follows the task touched last', () => {
    const store = useTaskStore()
    const a = store.startTask('pdf2word', [], '/o')
    const b = store.startTask('pdf2excel', [], '/o')
    store.updateProgress(a.id, 40, 'half')
    store.updateProgress(a.id, 50, '')
    expect(store.tasks.find((t) => t.id === a.id)).toMatchObject({ progress: 50, log: ['half'] })
    expect(store.activeLog).toEqual(['half'])
    store.updateProgress(b.id, 10, 'b starts')
    expect(store.activeLog).toEqual(['b starts'])
  })

  it.each([
    ['done', 100],
    ['error', 35],
  ] as const)('finishTask with %s leaves progress at %i', (status, progress) => {
    const store = useTaskStore()
    const t = store.startTask('pdf2word', [], '/o')
    store.updateProgress(t.id, 35, 'working')
    store.finishTask(t.id, status, status === 'done' ? ['/o/a.docx'] : [], 'end')
    expect(store.tasks[0]).toMatchObject({ status, progress, log: ['working', 'end'] })
  })

  it('ignores updates for unknown ids', () => {
    const store = useTaskStore()
    const t = store.startTask('pdf2word', [], '/o')
    store.updateProgress('nope', 90, 'x')
    store.finishTask('nope', 'done', ['/x'], 'y')
    expect(store.tasks[0]).toMatchObject({ id: t.id, progress: 0, status: 'running', log: [], outputs: [] })
    expect(store.activeLog).toEqual([])
  })

  it('clearLog empties the active log but not the log kept in the task', () => {
    const store = useTaskStore()
    const t = store.startTask('pdf2word', [], '/o')
    store.updateProgress(t.id, 20, 'one')
    store.clearLog()
    expect(store.activeLog).toEqual([])
    expect(store.tasks[0].log).toEqual(['one'])
    store.updateProgress(t.id, 30, 'two')
    expect(store.activeLog).toEqual(['one', 'two'])
  })

  it('makes version-4 UUIDs with or without crypto.randomUUID', () => {
    const form = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/
    expect(uuidV4()).toMatch(form)
    const original = crypto.randomUUID
    try {
      Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true })
      const ids = new Set(Array.from({ length: 50 }, uuidV4))
      expect(ids.size).toBe(50)
      for (const id of ids) expect(id).toMatch(form)
    } finally {
      Object.defineProperty(crypto, 'randomUUID', { value: original, configurable: true })
    }
  })
})

describe('log per feature', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('shows the newest run of the feature, keeps a repeated final line once, and clears per feature', () => {
    const store = useTaskStore()
    const word = store.startTask('pdf2word', ['/a.pdf'], '/o')
    store.updateProgress(word.id, 100, 'generated /o/a.docx')
    store.finishTask(word.id, 'done', ['/o/a.docx'], 'generated /o/a.docx')
    const merge = store.startTask('pdfmerge', ['/a.pdf', '/b.pdf'], '/o')
    store.updateProgress(merge.id, 50, 'merging')
    expect(store.logOf('pdf2word')).toEqual(['generated /o/a.docx'])
    expect(store.logOf('pdfmerge')).toEqual(['merging'])
    expect(store.logOf('pdf2excel')).toEqual([])

    store.clearLog('pdf2word')
    expect(store.logOf('pdf2word')).toEqual([])
    expect(store.logOf('pdfmerge')).toEqual(['merging'])
    const again = store.startTask('pdf2word', ['/b.pdf'], '/o')
    store.updateProgress(again.id, 10, 'next run')
    expect(store.logOf('pdf2word')).toEqual(['next run'])
  })
})
