import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { breakStorage } from './storageStub'

type Listener = (e: { matches: boolean }) => void

// A controllable "(prefers-color-scheme: dark)" query.
function fakeSystem(dark: boolean) {
  const listeners = new Set<Listener>()
  const query = {
    matches: dark,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_: string, cb: Listener) => listeners.add(cb),
    removeEventListener: (_: string, cb: Listener) => listeners.delete(cb),
  }
  const matchMedia = vi.fn(() => query)
  Object.defineProperty(window, 'matchMedia', {
    value: matchMedia,
    configurable: true,
    writable: true,
  })
  return {
    matchMedia,
    listeners,
    set(next: boolean) {
      query.matches = next
      for (const cb of listeners) cb({ matches: next })
    },
  }
}

async function freshTheme() {
  vi.resetModules()
  return import('../../src/theme/theme')
}

const root = () => document.documentElement

describe('theme', () => {
  beforeEach(() => {
    localStorage.clear()
    root().className = ''
    root().style.colorScheme = ''
  })
  afterEach(() => {
    Reflect.deleteProperty(window, 'matchMedia')
  })

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
    ['blue', true, true],
    [null, false, false],
  ])('stored %s with system dark=%s gives dark=%s', async (stored, systemDark, dark) => {
    if (stored !== null) localStorage.setItem('korvi-theme', stored)
    fakeSystem(systemDark)
    const theme = await freshTheme()
    theme.initTheme()
    expect(theme.isDark.value).toBe(dark)
    expect(root().classList.contains('dark')).toBe(dark)
    expect(root().style.colorScheme).toBe(dark ? 'dark' : 'light')
    expect(theme.themeMode.value).toBe(stored === 'dark' || stored === 'light' ? stored : 'system')
  })

  it('follows a system change while in system mode, without a reload, and not otherwise', async () => {
    const system = fakeSystem(false)
    const theme = await freshTheme()
    theme.initTheme()
    system.set(true)
    expect(root().classList.contains('dark')).toBe(true)
    theme.setThemeMode('light')
    system.set(false)
    system.set(true)
    expect(root().classList.contains('dark')).toBe(false)
  })

  it('puts the media listener on once per page', async () => {
    const system = fakeSystem(false)
    const theme = await freshTheme()
    theme.initTheme()
    theme.initTheme()
    expect(system.listeners.size).toBe(1)
  })

  it('switches without transitions and brings them back on the next frame', async () => {
    fakeSystem(false)
    const frames: FrameRequestCallback[] = []
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => {
      frames.push(cb)
      return frames.length
    })
    const theme = await freshTheme()
    theme.initTheme()
    theme.toggleTheme()
    expect(root().classList.contains('disable-transitions')).toBe(true)
    expect(root().classList.contains('dark')).toBe(true)
    frames.forEach((cb) => cb(0))
    expect(root().classList.contains('disable-transitions')).toBe(false)
  })

  it('saves the mode and toggles between light and dark', async () => {
    fakeSystem(true)
    const theme = await freshTheme()
    theme.initTheme()
    theme.toggleTheme()
    expect(localStorage.getItem('korvi-theme')).toBe('light')
    theme.toggleTheme()
    expect(localStorage.getItem('korvi-theme')).toBe('dark')
    theme.setThemeMode('system')
    expect(localStorage.getItem('korvi-theme')).toBe('system')
    expect(theme.isDark.value).toBe(true)
  })

  it('treats a missing media query as light and a failing storage as system', async () => {
    Reflect.deleteProperty(window, 'matchMedia')
    const storage = breakStorage()
    try {
      const theme = await freshTheme()
      expect(() => theme.initTheme()).not.toThrow()
      expect(theme.themeMode.value).toBe('system')
      expect(theme.isDark.value).toBe(false)
      expect(() => theme.setThemeMode('dark')).not.toThrow()
      expect(storage.broken.setItem).toHaveBeenCalledWith('korvi-theme', 'dark')
      expect(theme.isDark.value).toBe(true)
    } finally {
      storage.restore()
    }
  })
})
