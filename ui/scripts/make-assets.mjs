// Renders the logo and the about view's placeholder images into public/ (run: npm run assets).
// The placeholders are deliberately neutral; a build that ships real contact images replaces them.
import { writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from '../tests/e2e/browser.mjs'

const publicDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'public')

function logoSvg(size) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#8b5cf6"/>
      <stop offset="0.55" stop-color="#38bdf8"/>
      <stop offset="1" stop-color="#fbbf24"/>
    </linearGradient>
    <linearGradient id="ink" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#7c3aed"/>
      <stop offset="1" stop-color="#0284c7"/>
    </linearGradient>
    <filter id="shadow" x="-20%" y="-20%" width="140%" height="140%">
      <feDropShadow dx="0" dy="6" stdDeviation="8" flood-color="#1e1b4b" flood-opacity="0.22"/>
    </filter>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="58" fill="url(#bg)"/>
  <rect x="8" y="8" width="240" height="120" rx="58" fill="#fff" opacity="0.08"/>
  <g filter="url(#shadow)">
    <path d="M84 52h64l40 40v104a12 12 0 0 1-12 12H84a12 12 0 0 1-12-12V64a12 12 0 0 1 12-12z" fill="#fff"/>
    <path d="M148 52v28a12 12 0 0 0 12 12h28z" fill="#e0e7ff"/>
  </g>
  <g fill="none" stroke="url(#ink)" stroke-width="11" stroke-linecap="round" stroke-linejoin="round">
    <path d="M96 128h62l-16-16"/>
    <path d="M162 164h-62l16 16"/>
  </g>
</svg>`
}

function placeholderSvg(label) {
  const cell = (x, y) => `<rect x="${x}" y="${y}" width="20" height="20" rx="4"/>`
  return `<svg xmlns="http://www.w3.org/2000/svg" width="352" height="352" viewBox="0 0 352 352">
  <rect width="352" height="352" fill="#fafafa"/>
  <rect x="14" y="14" width="324" height="324" rx="18" fill="none" stroke="#d4d4d4" stroke-width="3" stroke-dasharray="12 10"/>
  <g fill="none" stroke="#a3a3a3" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" transform="translate(116 70) scale(5)">
    <rect width="5" height="5" x="3" y="3" rx="1"/><rect width="5" height="5" x="16" y="3" rx="1"/>
    <rect width="5" height="5" x="3" y="16" rx="1"/>
    <path d="M21 16h-3a2 2 0 0 0-2 2v3"/><path d="M12 7v3a2 2 0 0 1-2 2H7"/><path d="M16 12h1"/><path d="M12 21v-1"/>
  </g>
  <g fill="#d4d4d4">${[cell(40, 40), cell(292, 40), cell(40, 292), cell(292, 292)].join('')}</g>
  <text x="176" y="252" text-anchor="middle" font-family="Noto Sans CJK SC, sans-serif" font-size="24" font-weight="600" fill="#737373">${label}</text>
  <text x="176" y="284" text-anchor="middle" font-family="Geist, DejaVu Sans, sans-serif" font-size="15" fill="#a3a3a3">placeholder image</text>
</svg>`
}

const jobs = [
  { file: 'logo.png', svg: logoSvg(128), size: 128 },
  { file: 'logo-256.png', svg: logoSvg(256), size: 256 },
  { file: 'qr-wechat.png', svg: placeholderSvg('二维码占位图'), size: 352 },
  { file: 'qr-reward.png', svg: placeholderSvg('二维码占位图'), size: 352 },
]

const browser = await launchChromium({ viewport: { width: 400, height: 400 } })
try {
  const page = await browser.context.newPage()
  for (const job of jobs) {
    await page.setViewportSize({ width: job.size, height: job.size })
    await page.setContent(
      `<html><body style="margin:0;background:transparent">${job.svg}</body></html>`,
      { waitUntil: 'load' },
    )
    const png = await page.locator('svg').screenshot({ omitBackground: true })
    writeFileSync(join(publicDir, job.file), png)
    console.log(`wrote public/${job.file}`)
  }
} finally {
  await browser.close()
}
