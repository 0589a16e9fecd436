// Makes sure ui/dist holds a build at least as new as the sources.
import { execFileSync } from 'node:child_process'
import { existsSync, readdirSync, statSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

export const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
export const distDir = join(uiDir, 'dist')

function newest(path) {
  const info = statSync(path)
  if (!info.isDirectory()) return info.mtimeMs
  return Math.max(0, ...readdirSync(path).map((name) => newest(join(path, name))))
}

export function ensureBuilt() {
  const index = join(distDir, 'index.html')
  const sources = ['src', 'public', 'index.html', 'vite.config.ts'].map((p) => join(uiDir, p))
  const stale = !existsSync(index) || Math.max(...sources.map(newest)) > statSync(index).mtimeMs
  if (stale)
    execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], { cwd: uiDir, stdio: 'inherit' })
  return distDir
}
