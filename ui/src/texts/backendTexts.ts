// The back end speaks its own texts (they are the command line's and request files' contract,
// and some come straight from the libraries). The window shows them as short Chinese causes
// with a way out; the original stays in the log and under 详情. Unknown texts pass through.

export interface Explained {
  // What the window shows.
  text: string
  // What the user can do about it; empty when there is nothing to add.
  hint: string
  // The back end's own words, exactly as received.
  original: string
  // False when no rule matched and `text` is the original.
  known: boolean
}

type Fill = string | ((m: RegExpExecArray) => string)

interface Rule {
  pattern: RegExp
  text: Fill
  hint?: string
}

// Shown for a PDF that needs a password; the panel recognises it to ask for one.
export const PASSWORD_TEXT = '需要密码'

// The back end's answer for a cancelled run, and the cancelled run's final progress message.
export const CANCELLED_TEXT = '已取消'

const fixHints = {
  damaged: '请确认文件能用 PDF 阅读器打开，或换一个文件',
  outputDir: '输出文件夹不可用，请重新选择',
  caj: '请在「设置」中选择可用的 caj2pdf 程序',
  scanned: '这可能是扫描件，可先用「PDF 转可搜索 PDF」识别文字',
  password: '请输入打开此文件的密码后重试',
} as const

// Failures. Order matters: the first rule that matches wins.
const errorRules: Rule[] = [
  {
    pattern: /invalid password|protected by a password|需要密码|密码不正确/i,
    text: PASSWORD_TEXT,
    hint: fixHints.password,
  },
  {
    pattern:
      /failed to parse PDF|unable to find trailer|can't find PDF header|not a PDF file|cannot open the PDF document|page tree of the PDF is damaged|catalog has no \/Pages|catalog's \/Pages|PDF has no pages|no pages in PDF|xref|startxref|damaged file/i,
    text: '文件已损坏，无法读取',
    hint: fixHints.damaged,
  },
  {
    pattern: /^(Not a directory|Is a directory|Read-only file system|File exists)$/,
    text: '输出文件夹不可用，请重新选择',
  },
  {
    pattern: /^Permission denied$/,
    text: '没有权限写入输出文件夹',
    hint: fixHints.outputDir,
  },
  {
    pattern: /^No space left on device$|Disk quota exceeded/,
    text: '磁盘空间不足',
    hint: '请清理磁盘或换一个输出文件夹',
  },
  {
    pattern: /^No such file or directory$/,
    text: '文件或文件夹不存在',
    hint: fixHints.outputDir,
  },
  {
    pattern: /To enable external conversion|CAJ → PDF conversion failed/,
    text: '这个 CAJ 文件需要外部 caj2pdf 程序才能转换',
    hint: fixHints.caj,
  },
  {
    pattern:
      /^caj2pdf (exited with code|was terminated by signal|failed:|succeeded but output not found)/,
    text: 'caj2pdf 程序运行失败',
    hint: fixHints.caj,
  },
  { pattern: /^cannot read CAJ file: /, text: '无法读取 CAJ 文件' },
  {
    pattern: /no extractable text|all pages returned empty text/i,
    text: 'PDF 中没有可提取的文字',
    hint: fixHints.scanned,
  },
  {
    pattern: /^cannot render page (\d+)/,
    text: (m) => `第 ${m[1]} 页无法渲染`,
    hint: fixHints.damaged,
  },
  {
    pattern: /cannot load the OCR (language|orientation) data/,
    text: '缺少文字识别所需的语言数据',
    hint: '请安装 tesseract-ocr 的中文与英文语言包',
  },
  { pattern: /^text recognition failed: out of memory/, text: '文字识别时内存不足' },
  { pattern: /^text recognition failed/, text: '文字识别失败' },
  {
    pattern: /form field tree of the PDF document is too large/,
    text: 'PDF 表单过于复杂，无法读取',
  },
  {
    pattern: /^(cannot write PDF|cannot save PDF): /,
    text: '无法写入输出文件',
    hint: fixHints.outputDir,
  },
  { pattern: /^ZIP (write error|writer: )/, text: '无法写入输出文件', hint: fixHints.outputDir },
  {
    pattern: /^(not a DXF file|unexpected end of file|invalid group code|invalid (integer|number))/,
    text: 'DXF 文件已损坏，无法读取',
  },
]

// Progress lines, success summaries and log lines.
const progressRules: Rule[] = [
  { pattern: /^extracting PDF text\.\.\.$/, text: '正在提取文字…' },
  { pattern: /^reading PDF pages\.\.\.$/, text: '正在读取页面…' },
  { pattern: /^reading PDF layout\.\.\.$/, text: '正在分析版面…' },
  { pattern: /^opening PDF\.\.\.$/, text: '正在打开 PDF…' },
  { pattern: /^checking pages for text\.\.\.$/, text: '正在检查页面文字…' },
  { pattern: /^analysed page (\d+)$/, text: (m) => `已分析第 ${m[1]} 页` },
  {
    pattern: /^keeping the text of page (\d+)\s*\/\s*(\d+)/,
    text: (m) => `第 ${m[1]} / ${m[2]} 页已有文字，保留原文`,
  },
  { pattern: /^rendering page (\d+)\s*\/\s*(\d+)/, text: (m) => `正在渲染第 ${m[1]} / ${m[2]} 页` },
  {
    pattern: /^recognising page (\d+)\s*\/\s*(\d+)/,
    text: (m) => `正在识别第 ${m[1]} / ${m[2]} 页`,
  },
  { pattern: /^generating Word document\.\.\.$/, text: '正在生成 Word 文档…' },
  { pattern: /^generating Excel\.\.\.$/, text: '正在生成 Excel 表格…' },
  { pattern: /^generating PowerPoint\.\.\.$/, text: '正在生成 PPT 演示文稿…' },
  { pattern: /^generating DXF\.\.\.$/, text: '正在生成 DXF 图纸…' },
  { pattern: /^generating scanned PDF\.\.\.$/, text: '正在生成扫描件 PDF…' },
  { pattern: /^generating searchable PDF\.\.\.$/, text: '正在生成可搜索 PDF…' },
  { pattern: /^writing .+$/, text: '正在写入文档内容…' },
  { pattern: /^detecting CAJ format\.\.\.$/, text: '正在识别 CAJ 格式…' },
  { pattern: /^trying PDF parser\.\.\.$/, text: '正在直接读取文件…' },
  { pattern: /^trying external caj2pdf tool\.\.\.$/, text: '正在调用 caj2pdf 程序…' },
  { pattern: /^generated (.+)$/, text: (m) => `已生成 ${m[1]}` },
  {
    pattern: /^PDF to Word: (\d+) pages?/,
    text: (m) => `PDF 转 Word 完成：${m[1]} 页`,
  },
  {
    pattern: /^PDF to Excel: (\d+) sheets?/,
    text: (m) => `PDF 转 Excel 完成：${m[1]} 个工作表`,
  },
  { pattern: /^PDF to PPT: (\d+) slides?/, text: (m) => `PDF 转 PPT 完成：${m[1]} 页` },
  { pattern: /^PDF → CAD: (\d+) pages?/, text: (m) => `PDF 转 CAD 完成：${m[1]} 页` },
  {
    pattern: /^PDF → Scanned PDF: (\d+) pages?/,
    text: (m) => `PDF 转扫描件完成：${m[1]} 页`,
  },
  {
    pattern: /^PDF → Searchable PDF: (\d+) pages?/,
    text: (m) => `PDF 转可搜索 PDF 完成：${m[1]} 页`,
  },
  { pattern: /^CAJ → PDF: /, text: 'CAJ 转 PDF 完成' },
  { pattern: /^PDF to (Word|Excel|PPT): /, text: (m) => `PDF 转 ${m[1]} 完成` },
  { pattern: /^PDF → (CAD|Scanned PDF|Searchable PDF): /, text: () => '转换完成' },
]

// The "[k/n] " prefix of a run with several files stays in front of the explained text.
const BATCH_PREFIX = /^(\[\d+\/\d+\] )/

function apply(rules: readonly Rule[], original: string): Explained {
  const prefix = BATCH_PREFIX.exec(original)?.[1] ?? ''
  const body = original.slice(prefix.length)
  for (const rule of rules) {
    const m = rule.pattern.exec(body)
    if (!m) continue
    const text = typeof rule.text === 'string' ? rule.text : rule.text(m)
    return { text: prefix + text, hint: rule.hint ?? '', original, known: true }
  }
  return { text: original, hint: '', original, known: false }
}

export function explainError(text: string): Explained {
  return apply(errorRules, text)
}

export function explainProgress(text: string): Explained {
  return apply(progressRules, text)
}

// A progress line, a summary of several lines, or a log: each line on its own.
export function translateLines(text: string): string {
  return text
    .split('\n')
    .map((line) => explainProgress(line).text)
    .join('\n')
}

export function needsPassword(error: string): boolean {
  return errorRules[0].pattern.test(error)
}
