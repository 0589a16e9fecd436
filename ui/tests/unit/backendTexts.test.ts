import { describe, expect, it } from 'vitest'
import {
  explainError,
  explainProgress,
  needsPassword,
  translateLines,
} from '../../src/texts/backendTexts'

describe("back-end errors in the window's words", () => {
  // The back end's text as it arrives, what the window shows, and whether a hint comes along.
  it.each([
    [
      'failed to parse PDF: /d/x.pdf: unable to find trailer dictionary while recovering damaged file',
      '文件已损坏，无法读取',
      true,
    ],
    ['/d/x.pdf: invalid password', '需要密码', true],
    ['the PDF document is protected by a password', '需要密码', true],
    ['Not a directory', '输出文件夹不可用，请重新选择', false],
    ['Permission denied', '没有权限写入输出文件夹', true],
    ['caj2pdf exited with code 1', 'caj2pdf 程序运行失败', true],
    [
      'CAJ → PDF conversion failed:\nno embedded PDF\nTo enable external conversion, install caj2pdf and set:\n  KESTROVA_CAJ2PDF=/path',
      '这个 CAJ 文件需要外部 caj2pdf 程序才能转换',
      true,
    ],
    [
      'no extractable text in PDF (may be a scanned document, try OCR)',
      'PDF 中没有可提取的文字',
      true,
    ],
    ['cannot render page 7', '第 7 页无法渲染', true],
    ['[2/3] cannot render page 7', '[2/3] 第 7 页无法渲染', true],
  ])('%j reads %j', (original, text, hasHint) => {
    const e = explainError(original)
    expect(e).toMatchObject({ text, original, known: true })
    expect(e.hint !== '').toBe(hasHint)
  })

  it.each(['页码无效：x', 'PDF 合并至少需要 2 个文件', 'something new', '已取消'])(
    'passes %j through unchanged',
    (original) => {
      expect(explainError(original)).toEqual({ text: original, hint: '', original, known: false })
    },
  )

  it('recognises a password request in a batch error line but not elsewhere', () => {
    expect(needsPassword('/in/b.pdf: /in/b.pdf: invalid password\n已完成 1 / 2 个文件')).toBe(true)
    expect(needsPassword('failed to parse PDF: bad xref')).toBe(false)
  })
})

describe("progress and summaries in the window's words", () => {
  it.each([
    ['rendering page 1/40', '正在渲染第 1 / 40 页'],
    ['[3/4] rendering page 12/40', '[3/4] 正在渲染第 12 / 40 页'],
    ['writing [Content_Types].xml', '正在写入文档内容…'],
    ['extracting PDF text...', '正在提取文字…'],
    ['analysed page 3', '已分析第 3 页'],
    ['generated /o/a.docx', '已生成 /o/a.docx'],
    ['PDF to Word: 3 pages, written to a.docx', 'PDF 转 Word 完成：3 页'],
    ['PDF to Excel: 2 sheets written to a.xlsx', 'PDF 转 Excel 完成：2 个工作表'],
    ['PDF → Scanned PDF: 40 pages rendered as color at 200 dpi', 'PDF 转扫描件完成：40 页'],
    ['已合并第 2 / 3 个文件', '已合并第 2 / 3 个文件'],
  ])('%j reads %j', (original, text) => {
    expect(explainProgress(original).text).toBe(text)
  })

  it('turns a log of several lines line by line', () => {
    expect(translateLines('[1/2] generated /o/a.docx\n[2/2] 已生成 /o/b.pdf')).toBe(
      '[1/2] 已生成 /o/a.docx\n[2/2] 已生成 /o/b.pdf',
    )
  })
})
