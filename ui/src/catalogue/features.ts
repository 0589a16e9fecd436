import type { Component } from 'vue'
import {
  BookOpen,
  FileImage,
  FileSpreadsheet,
  FileText,
  Merge,
  PenTool,
  Presentation,
  ScanLine,
  Scissors,
  Search,
} from 'lucide-vue-next'

export type FeatureId =
  | 'pdf2word'
  | 'pdf2excel'
  | 'pdf2ppt'
  | 'pdf2cad'
  | 'pdf2scan'
  | 'pdf2ocr'
  | 'cad2pdf'
  | 'caj2pdf'
  | 'pdfsplit'
  | 'pdfmerge'

export type CategoryKey = 'pdf-export' | 'to-pdf' | 'split-merge'

export type OptionValue = string | number

export interface OptionChoice {
  value: string
  label: string
}

export interface FeatureOption {
  key: string
  label: string
  type: 'select' | 'number' | 'text'
  default?: OptionValue
  choices?: OptionChoice[]
  placeholder?: string
  // The field is shown only while another option of the feature holds the given value.
  shownWhen?: { key: string; value: OptionValue }
}

export interface FeatureDef {
  id: FeatureId
  title: string
  desc: string
  icon: Component
  color: string
  badge: string
  category: CategoryKey
  accept: string[]
  multiple: boolean
  command: string
  options?: FeatureOption[]
  // The output is made from all inputs together, so a run needs at least two of them.
  joinsInputs?: boolean
  // The back end names the output after the output-name field; other features ignore it.
  readsOutputName?: boolean
}

export const featureColors = {
  word: '#5B9BD5',
  excel: '#70AD47',
  ppt: '#ED7D31',
  cad: '#E5739E',
  scan: '#93B8CD',
  ocr: '#4DB6AC',
  caj: '#4FC3E1',
  splitMerge: '#A68BD8',
} as const

const CMD = 'cmd_convert'

export const features: readonly FeatureDef[] = [
  {
    id: 'pdf2word',
    title: 'PDF 转 Word',
    desc: '完整还原文字、表格、图片与段落排版',
    icon: FileText,
    color: featureColors.word,
    badge: 'W',
    category: 'pdf-export',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
    readsOutputName: true,
  },
  {
    id: 'pdf2excel',
    title: 'PDF 转 Excel',
    desc: '精准识别表格行列，多页自动分 Sheet',
    icon: FileSpreadsheet,
    color: featureColors.excel,
    badge: 'S',
    category: 'pdf-export',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
  },
  {
    id: 'pdf2ppt',
    title: 'PDF 转 PPT',
    desc: '按原文档分页生成幻灯片，保留图文样式',
    icon: Presentation,
    color: featureColors.ppt,
    badge: 'P',
    category: 'pdf-export',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
  },
  {
    id: 'pdf2cad',
    title: 'PDF 转 CAD',
    desc: '输出可编辑 CAD 图纸文件（DXF）',
    icon: PenTool,
    color: featureColors.cad,
    badge: 'A',
    category: 'pdf-export',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
  },
  {
    id: 'pdf2scan',
    title: '转为扫描型 PDF',
    desc: '文字 PDF 批量生成图片扫描版',
    icon: ScanLine,
    color: featureColors.scan,
    badge: '扫',
    category: 'pdf-export',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
  },
  {
    id: 'pdf2ocr',
    title: '转为可搜索 PDF',
    desc: '本地 OCR 识别，叠加文字检索图层，可复制',
    icon: Search,
    color: featureColors.ocr,
    badge: '搜',
    category: 'pdf-export',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
  },
  {
    id: 'cad2pdf',
    title: 'CAD 转 PDF',
    desc: '本地 CAD 图纸一键导出高清无水印 PDF',
    icon: FileImage,
    color: featureColors.cad,
    badge: 'A',
    category: 'to-pdf',
    accept: ['.dxf', '.dwg'],
    multiple: true,
    command: CMD,
    options: [
      {
        key: 'page_size',
        label: '页面尺寸',
        type: 'select',
        default: 'a4',
        choices: [
          { value: 'a4', label: 'A4' },
          { value: 'a3', label: 'A3' },
          { value: 'a2', label: 'A2' },
        ],
      },
    ],
  },
  {
    id: 'caj2pdf',
    title: 'CAJ 转 PDF',
    desc: '知网 CAJ 文献无损批量转换，保留目录批注',
    icon: BookOpen,
    color: featureColors.caj,
    badge: 'J',
    category: 'to-pdf',
    accept: ['.caj'],
    multiple: true,
    command: CMD,
  },
  {
    id: 'pdfsplit',
    title: 'PDF 拆分',
    desc: '按固定页数 / 指定页码 / 单页独立导出',
    icon: Scissors,
    color: featureColors.splitMerge,
    badge: '拆',
    category: 'split-merge',
    accept: ['.pdf'],
    multiple: false,
    command: CMD,
    options: [
      {
        key: 'mode',
        label: '拆分方式',
        type: 'select',
        default: 'every',
        choices: [
          { value: 'every', label: '每 N 页一份' },
          { value: 'range', label: '指定页码范围' },
          { value: 'single', label: '每页独立' },
        ],
      },
      {
        key: 'every_n',
        label: '每 N 页（mode=every）',
        type: 'number',
        default: 1,
        shownWhen: { key: 'mode', value: 'every' },
      },
      {
        key: 'pages',
        label: '页码范围（mode=range，如 1-3,5）',
        type: 'text',
        placeholder: '1-3,5',
        shownWhen: { key: 'mode', value: 'range' },
      },
    ],
  },
  {
    id: 'pdfmerge',
    title: 'PDF 合并',
    desc: '多文件拖拽排序，自由调整顺序合并为单一 PDF',
    icon: Merge,
    color: featureColors.splitMerge,
    badge: '合',
    category: 'split-merge',
    accept: ['.pdf'],
    multiple: true,
    command: CMD,
    joinsInputs: true,
  },
]

// Fewest inputs a run of the feature can work with.
export function minFiles(feature: FeatureDef): number {
  return feature.joinsInputs ? 2 : 1
}

export const featureIds: readonly FeatureId[] = features.map((f) => f.id)

export const featureById: Readonly<Record<FeatureId, FeatureDef>> = Object.fromEntries(
  features.map((f) => [f.id, f]),
) as Record<FeatureId, FeatureDef>

export function isFeatureId(key: string): key is FeatureId {
  return (featureIds as readonly string[]).includes(key)
}

export function featuresOf(category: CategoryKey): FeatureDef[] {
  return features.filter((f) => f.category === category)
}
