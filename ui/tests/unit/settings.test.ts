import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { breakStorage } from './storageStub'
import {
  SETTINGS_KEY,
  defaultOptions,
  loadOptions,
  useSettingsStore,
} from '../../src/stores/settings'
import { features } from '../../src/catalogue/features'

// What the catalogue gives cad2pdf when nothing is stored.
const cadDefaults = { page_size: 'a4', layout: 'faithful', orientation: 'auto' }

describe('settings load', () => {
  it('gives every feature its defaults when nothing is stored', () => {
    const options = loadOptions(null)
    expect(options.cad2pdf).toEqual({ ...cadDefaults, page_size: 'a4' })
    expect(options.pdfsplit).toEqual({ mode: 'every', every_n: 1, pages: '' })
    expect(options.pdf2word).toEqual({ layout: 'faithful' })
    expect(Object.keys(options)).toHaveLength(features.length)
  })

  it.each([
    ['null', 'null'],
    ['broken JSON', '{"pdfsplit": {'],
    ['a number', '42'],
    ['an array', '[{"pdfsplit": {"mode": "single"}}]'],
    ['a string', '"pdfsplit"'],
  ])('falls back to the defaults for %s', (_name, text) => {
    expect(loadOptions(text)).toEqual(defaultOptions())
  })

  it('lays stored keys over the defaults and keeps unknown keys of known features', () => {
    const options = loadOptions(JSON.stringify({ pdfsplit: { mode: 'single', extra: 'x' } }))
    expect(options.pdfsplit).toEqual({ mode: 'single', every_n: 1, pages: '', extra: 'x' })
    expect(options.cad2pdf).toEqual({ ...cadDefaults, page_size: 'a4' })
  })

  it('drops stored features that the catalogue does not know', () => {
    const options = loadOptions(
      JSON.stringify({ pdf2gif: { fps: 3 }, cad2pdf: { page_size: 'a2' } }),
    )
    expect(options).not.toHaveProperty('pdf2gif')
    expect(options.cad2pdf).toEqual({ ...cadDefaults, page_size: 'a2' })
  })

  it('keeps the defaults of a feature whose stored entry is not an object', () => {
    const options = loadOptions(JSON.stringify({ pdfsplit: 'single', cad2pdf: null }))
    expect(options.pdfsplit).toEqual({ mode: 'every', every_n: 1, pages: '' })
    expect(options.cad2pdf).toEqual({ ...cadDefaults, page_size: 'a4' })
  })
})

describe('settings store', () => {
  beforeEach(() => {
    localStorage.clear()
    setActivePinia(createPinia())
  })

  it('writes nothing at load and writes the whole map through on every change', () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ pdf2gif: {}, pdfsplit: { mode: 'range' } }))
    const store = useSettingsStore()
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(
      JSON.stringify({ pdf2gif: {}, pdfsplit: { mode: 'range' } }),
    )
    expect(store.getOptions('pdfsplit').mode).toBe('range')

    store.setOption('pdfsplit', 'every_n', 3)
    const saved = JSON.parse(localStorage.getItem(SETTINGS_KEY)!)
    expect(saved.pdfsplit).toEqual({ mode: 'range', every_n: 3, pages: '' })
    expect(saved).not.toHaveProperty('pdf2gif')
    expect(Object.keys(saved)).toHaveLength(features.length)
  })

  it('keeps passwords in memory only: never written, never read back', () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ pdfunlock: { password: 'old' } }))
    const store = useSettingsStore()
    expect(store.getOptions('pdfunlock').password).toBe('')
    store.setOption('pdfprotect', 'user_password', 'open-sesame')
    store.setOption('pdfprotect', 'permissions', 'none')
    expect(store.getOptions('pdfprotect').user_password).toBe('open-sesame')
    const written = localStorage.getItem(SETTINGS_KEY)!
    expect(written).not.toContain('open-sesame')
    expect(JSON.parse(written).pdfprotect).toEqual({ permissions: 'none' })
    expect(JSON.parse(written).pdfunlock).toEqual({})
  })

  it('leaves bad stored text in place until the next change', () => {
    localStorage.setItem(SETTINGS_KEY, 'not json')
    const store = useSettingsStore()
    expect(store.getOptions('cad2pdf')).toEqual({ ...cadDefaults, page_size: 'a4' })
    expect(localStorage.getItem(SETTINGS_KEY)).toBe('not json')
    store.setOption('cad2pdf', 'page_size', 'a3')
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).cad2pdf).toEqual({
      ...cadDefaults,
      page_size: 'a3',
    })
  })

  it('creates the map of a feature that has none, and resets to the defaults', () => {
    const store = useSettingsStore()
    store.setOption('someday', 'k', 'v')
    expect(store.getOptions('someday')).toEqual({ k: 'v' })
    store.setOption('pdfsplit', 'mode', 'single')
    store.resetFeature('pdfsplit')
    expect(store.getOptions('pdfsplit')).toEqual({ mode: 'every', every_n: 1, pages: '' })
    store.resetFeature('someday')
    expect(store.getOptions('someday')).toEqual({})
    expect(store.getOptions('unknown')).toEqual({})
  })

  it('keeps working in memory when storage methods throw', () => {
    const storage = breakStorage()
    try {
      const store = useSettingsStore()
      expect(store.getOptions('pdfsplit').mode).toBe('every')
      expect(() => store.setOption('pdfsplit', 'mode', 'single')).not.toThrow()
      expect(storage.broken.setItem).toHaveBeenCalled()
      expect(store.getOptions('pdfsplit').mode).toBe('single')
    } finally {
      storage.restore()
    }
  })

  it('keeps working when storage itself cannot be reached', () => {
    const own = Object.getOwnPropertyDescriptor(window, 'localStorage')
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get() {
        throw new Error('storage disabled')
      },
    })
    try {
      const store = useSettingsStore()
      expect(store.getOptions('cad2pdf')).toEqual({ ...cadDefaults, page_size: 'a4' })
      expect(() => store.setOption('cad2pdf', 'page_size', 'a3')).not.toThrow()
      expect(store.getOptions('cad2pdf')).toEqual({ ...cadDefaults, page_size: 'a3' })
    } finally {
      if (own) Object.defineProperty(window, 'localStorage', own)
      else Reflect.deleteProperty(window, 'localStorage')
    }
  })
})
