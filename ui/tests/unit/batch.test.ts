import { describe, expect, it } from 'vitest'
import {
  advanceRows,
  batchPosition,
  rowsAfterFailure,
  rowsAfterJoinedFailure,
  rowsAfterSuccess,
  startRows,
} from '../../src/composables/batch'

const statuses = (rows: { status: string }[]) => rows.map((r) => r.status)

describe('batch progress', () => {
  it.each([
    ['[2/3] 已生成 /o/b.docx', { index: 1, total: 3 }],
    ['[10/12] writing word/document.xml', { index: 9, total: 12 }],
    ['[0/3] x', null],
    ['[4/3] x', null],
    ['[1/2]no space', null],
    ['开始转换：pdf2word', null],
    ['see [1/2] later', null],
  ])('%j names file %j', (message, expected) => {
    expect(batchPosition(message)).toEqual(expected)
  })

  it('starts the first file, or every file of a run that joins them', () => {
    expect(statuses(startRows(3, false))).toEqual(['running', 'ready', 'ready'])
    expect(statuses(startRows(3, true))).toEqual(['running', 'running', 'running'])
  })

  it('marks the files before the current one done, keeping failures', () => {
    const rows = startRows(4, false)
    rows[0] = { ...rows[0], status: 'error', message: 'bad' }
    expect(statuses(advanceRows(rows, 2))).toEqual(['error', 'done', 'running', 'ready'])
  })
})

describe('batch result', () => {
  it('gives one input every output', () => {
    const rows = rowsAfterSuccess(['/a.pdf'], ['/o/a_1.png', '/o/a_2.png'], undefined)
    expect(rows).toEqual([{ status: 'done', outputs: ['/o/a_1.png', '/o/a_2.png'], message: '' }])
  })

  it('hands each input its own outputs from the per-file list, matched by path', () => {
    const files = ['/x/a.pdf', '/y/a.pdf', '/z/c.pdf']
    const perFile = [
      { input: '/x/a.pdf', outputs: ['/o/a.docx'] },
      { input: '/y/a.pdf', outputs: ['/o/a_2.docx'] },
      { input: '/z/c.pdf', outputs: [] },
    ]
    expect(
      rowsAfterSuccess(files, ['/o/a.docx', '/o/a_2.docx'], perFile).map((r) => r.outputs),
    ).toEqual([['/o/a.docx'], ['/o/a_2.docx'], []])
  })

  it.each([
    ['no per-file list (a merge)', undefined],
    ['a malformed list', [{ input: 3, outputs: 'x' }]],
  ])('marks every input done without outputs given %s', (_name, perFile) => {
    const rows = rowsAfterSuccess(['/a.pdf', '/b.pdf'], ['/o/merged.pdf'], perFile)
    expect(rows).toEqual([
      { status: 'done', outputs: [], message: '' },
      { status: 'done', outputs: [], message: '' },
    ])
  })
})

describe('batch failure', () => {
  const files = ['/in/a.pdf', '/in/b: odd.pdf', '/in/b', '/in/c.pdf']

  it('fails the files named in the error, with their own text, and keeps the written paths', () => {
    const error = [
      '/in/b: odd.pdf: not a PDF file',
      '/in/c.pdf: CAJ → PDF conversion failed:',
      '• No external caj2pdf tool configured',
      '已完成 2 / 4 个文件',
      '/out/a.docx',
      '/out/b.docx',
    ].join('\n')
    const { rows, written } = rowsAfterFailure(files, error)
    expect(rows).toEqual([
      { status: 'done', outputs: [], message: '' },
      { status: 'error', outputs: [], message: 'not a PDF file' },
      { status: 'done', outputs: [], message: '' },
      {
        status: 'error',
        outputs: [],
        message: 'CAJ → PDF conversion failed:\n• No external caj2pdf tool configured',
      },
    ])
    expect(written).toEqual(['/out/a.docx', '/out/b.docx'])
  })

  it.each([
    ['one input', ['/in/a.pdf'], 'file not found: /in/a.pdf'],
    ['a run that failed as a whole', ['/in/a.pdf', '/in/c.pdf'], '文件不存在：/in/c.pdf'],
    ['a count line naming no file', ['/in/a.pdf', '/in/c.pdf'], 'something\n已完成 0 / 2 个文件'],
  ])('fails every row for %s', (_name, inputs, error) => {
    const { rows, written } = rowsAfterFailure(inputs, error)
    expect(rows.every((r) => r.status === 'error' && r.message === error)).toBe(true)
    expect(written).toEqual([])
  })
})

describe('a failed run that joins its inputs', () => {
  const files = ['/in/a.pdf', '/in/a.pdf.pdf', '/in/b.pdf']
  it.each([
    ['the input its error names', '/in/b.pdf: unable to find trailer', ['ready', 'ready', 'error']],
    [
      'the longer of two names that share a start',
      '文件不存在：/in/a.pdf.pdf',
      ['ready', 'error', 'ready'],
    ],
    ['every input when none is named', 'disk full', ['error', 'error', 'error']],
    [
      'every input when two are named',
      '/in/a.pdf and /in/b.pdf differ',
      ['error', 'error', 'error'],
    ],
  ])('fails %s', (_name, error, statuses) => {
    const { rows, written } = rowsAfterJoinedFailure(files, error)
    expect(rows.map((r) => r.status)).toEqual(statuses)
    expect(rows.filter((r) => r.status === 'error').every((r) => r.message === error)).toBe(true)
    expect(written).toEqual([])
  })
})
