import { computed, ref } from 'vue'
import { readStored, writeStored } from '../stores/storage'

export type ThemeMode = 'dark' | 'light' | 'system'

export const THEME_KEY = 'korvi-theme'
const DARK_QUERY = '(prefers-color-scheme: dark)'

export const themeMode = ref<ThemeMode>('system')
export const systemPrefersDark = ref(false)
export const isDark = computed(
  () => themeMode.value === 'dark' || (themeMode.value === 'system' && systemPrefersDark.value),
)

let listening = false

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null
  } catch {
    return null
  }
}

export function parseThemeMode(value: string | null): ThemeMode {
  return value === 'dark' || value === 'light' || value === 'system' ? value : 'system'
}

export function applyTheme(): void {
  const root = document.documentElement
  root.classList.add('disable-transitions')
  root.classList.toggle('dark', isDark.value)
  root.style.colorScheme = isDark.value ? 'dark' : 'light'
  // Reading a layout property flushes the style change before transitions come back.
  void root.offsetHeight
  const restore = () => root.classList.remove('disable-transitions')
  if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(restore)
  else setTimeout(restore, 0)
}

// Runs before the interface is mounted, so the first paint already has the right colours.
export function initTheme(): void {
  themeMode.value = parseThemeMode(readStored(THEME_KEY))
  const query = darkQuery()
  systemPrefersDark.value = query?.matches ?? false
  if (query && !listening) {
    listening = true
    const onChange = (event: MediaQueryListEvent) => {
      systemPrefersDark.value = event.matches
      if (themeMode.value === 'system') applyTheme()
    }
    if (typeof query.addEventListener === 'function') query.addEventListener('change', onChange)
    else query.addListener?.(onChange)
  }
  applyTheme()
}

export function setThemeMode(mode: ThemeMode): void {
  themeMode.value = mode
  writeStored(THEME_KEY, mode)
  applyTheme()
}

export function toggleTheme(): void {
  setThemeMode(isDark.value ? 'light' : 'dark')
}
