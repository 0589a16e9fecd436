// Fixed interface texts that are not looked up by key: headings of the views, toasts of the panel,
// the preview simulator's lines. Kept here so that every text of the interface lives in one folder.
import { zhCN } from './zh-CN'

export const homeTexts = {
  headingGradient: '本地文档转换',
  headingRest: '，一步到位',
  lead: '全程离线运行，文件不出本机。PDF 转 Word、Excel、PPT、CAD 与图片，CAD、CAJ 与图片转 PDF，拆分合并、页面整理、水印页码、压缩加密，一站式处理。',
  countSuffix: ' 项',
} as const

// Category titles are the sidebar's labels, stored once in the catalogue.
export const categoryTexts = {
  'pdf-export': {
    title: zhCN.nav.pdfExport,
    desc: '将 PDF 导出为 Word / Excel / PPT / CAD / 扫描型 / 可搜索 PDF',
  },
  'to-pdf': { title: zhCN.nav.toPdf, desc: 'CAD、CAJ、图片与 Office 文档一键生成 PDF' },
  'split-merge': { title: zhCN.nav.splitMerge, desc: '按页数拆分、多文件排序合并为单一 PDF' },
} as const

export const homeCardTexts = {
  'pdf-export': { title: zhCN.nav.pdfExport, subtitle: '转换为多种文档格式' },
  'to-pdf': { title: zhCN.nav.toPdf, subtitle: '支持 CAD、CAJ、图片、Office' },
  'split-merge': { title: zhCN.nav.splitMerge, subtitle: '支持 PDF 拆分及合并' },
} as const

export const panelTexts = {
  preparing: '正在准备…',
  failedPrefix: '转换失败：',
  acceptPrefix: '支持格式：',
  acceptJoin: ' / ',
  previewFile: '预览',
  deleteFile: '删除',
  open: '打开',
  dash: '—',
  openDirPreview: '预览模式无法打开文件夹，请用桌面端体验',
  openFilePreview: '预览模式无法打开文件，请用桌面端体验',
  openDirFailed: '打开文件夹失败：',
  openFileFailed: '打开文件失败：',
} as const

export const sidebarTexts = {
  toggle: 'toggle sidebar',
  clearSearch: 'clear search',
  collapsedVersionPrefix: ' v',
} as const

export const aboutTexts = {
  logoAlt: 'Kestrova',
  colon: '：',
} as const

export const previewTexts = {
  outputDir: '（预览模式）输出目录',
  running: '（预览模式）模拟转换中 ',
  done: '（预览模式）UI 联调完成，真实转换请在桌面端执行',
  log: '（预览模式）本地转换逻辑仅在 WebKitGTK 桌面端执行，当前为 UI 调试模拟。',
  unsupported: (feature: string) =>
    '（预览模式）功能「' +
    feature +
    '」在桌面端尚未实现或需原生库支持（OCR/扫描需 Tesseract/PDFium，CAJ 需外部 caj2pdf，PDF→CAD 需矢量化）。' +
    '请用 `make dev` 体验已支持的功能。',
  thumbnails: '（预览模式）页面缩略图仅在桌面端显示',
} as const

// Why an output name is refused. Kept out of the keyed catalogue: "|" has a meaning there.
export const outputNameTexts = {
  separator: '文件名不能包含 / 或 \\',
  character: '文件名不能包含 : * ? " < > | 等字符',
  dots: '文件名不能只由点组成',
} as const
