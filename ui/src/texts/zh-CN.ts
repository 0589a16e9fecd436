// The interface's message catalogue. Keys are looked up through vue-i18n; {name} fills a value.
import { features, type FeatureId } from '../catalogue/features'

// Short descriptions of the sidebar entries; the titles come from the feature catalogue.
const shortDescs: Record<FeatureId, string> = {
  pdf2word: '完整还原文字、表格、图片与段落排版',
  pdf2excel: '精准识别表格行列，多页自动分 Sheet',
  pdf2ppt: '按原文档分页生成幻灯片',
  pdf2cad: '输出可编辑 CAD 图纸（DXF）',
  pdf2scan: '文字 PDF 生成图片扫描版',
  pdf2ocr: '本地 OCR，叠加文字检索图层',
  cad2pdf: 'CAD 图纸导出高清无水印 PDF',
  caj2pdf: '知网 CAJ 文献批量转换',
  pdfsplit: '按页数 / 页码 / 单页拆分',
  pdfmerge: '多文件排序合并为单一 PDF',
}

function featureTexts(): Record<FeatureId, { title: string; desc: string }> {
  return Object.fromEntries(features.map((f) => [f.id, { title: f.title, desc: shortDescs[f.id] }])) as Record<
    FeatureId,
    { title: string; desc: string }
  >
}

export const zhCN = {
  app: {
    name: 'Kestrova 墨衡',
    tagline: '本地离线一站式文档转换，隐私安全全格式处理',
    shortName: 'Kestrova',
    version: '版本 v{version}',
  },
  nav: {
    home: '首页',
    about: '关于我们',
    pdfExport: 'PDF 转换',
    toPdf: '转为 PDF',
    splitMerge: '拆分合并',
    searchPlaceholder: '搜索功能…',
    searchLabel: '搜索功能',
    noResults: '没有匹配的功能',
  },
  feature: featureTexts(),
  toolbar: {
    minimize: '最小化',
    maximize: '最大化',
    close: '关闭',
    settings: '设置',
  },
  home: {
    cardSubtitle1: '导出 Word / Excel / PPT / CAD',
    cardSubtitle2: 'CAD / CAJ 生成 PDF',
    cardSubtitle3: '拆分 / 合并 PDF',
    groupPdfExport: 'PDF 转换',
    groupPdfExportDesc: '将 PDF 导出为其他格式',
    zoneSplitMerge: '拆分合并',
    zoneToPdf: '转为 PDF',
    startConvert: '开始转换',
    previewHint: '当前为浏览器预览模式，真实转换请在 WebKitGTK 桌面端运行。',
  },
  panel: {
    importTitle: '导入文件',
    dropHint: '点击选择，或将文件拖拽到此处',
    fileCount: '已选择 {n} 个文件',
    fileInfo: '准备转换',
    outputTitle: '输出文件夹',
    chooseDir: '选择文件夹',
    outputName: '输出文件名（可选）',
    outputNameHint: '留空则按原文件名自动命名',
    outputNameNote: '单文件：作为文件名；多文件：作为前缀，自动追加序号。无需输入扩展名。',
    colName: '名称',
    colRange: '输出范围',
    colMode: '转换模式',
    colActions: '操作',
    addFiles: '添加文件',
    clearSelected: '清除选中({n}/{total})',
    optionsTitle: '转换选项',
    run: '开始转换',
    running: '转换中…',
    openOutput: '打开输出文件夹',
    previewWarn: '浏览器预览模式：请切换到桌面端执行真实转换。',
    convertFailed: '转换失败',
    clear: '清空',
    selectAll: '全选',
    minFiles: '{title}至少需要 {n} 个文件',
    rowRunning: '转换中',
    rowDone: '完成',
    rowFailed: '失败',
    moveUp: '上移：{name}',
    moveDown: '下移：{name}',
    dragRow: '拖动调整顺序：{name}',
    previewRow: '预览：{name}',
    deleteRow: '删除：{name}',
    selectRow: '选择：{name}',
    openPath: '打开：{path}',
    progressLabel: '转换进度',
    written: '已生成的文件',
  },
  settings: {
    title: '设置',
    cajProgram: 'caj2pdf 程序路径',
    cajHint: 'CAJ 文件内没有可直接取出的 PDF 时，用这个程序转换。',
    notSet: '未设置',
    choose: '选择…',
    clear: '清除',
    theme: '主题',
    themeSystem: '跟随系统',
    themeLight: '浅色',
    themeDark: '深色',
    close: '关闭',
  },
  about: {
    title: '关于我们',
    desc: '本地离线 · 隐私安全 · 全格式文档转换',
    version: '版本',
    intro:
      'Kestrova 墨衡是一款完全本地运行的文档转换工具，所有文件均在您的设备上处理，绝不上传云端，保障隐私安全。',
    features: '核心特性',
    feature1: '本地离线：无需联网，断网也能用',
    feature2: '隐私安全：文件不离开本机，无广告无追踪',
    feature3: '全格式：Word / Excel / PPT / CAD / PDF 互转',
    tech: '技术栈',
    techDesc: 'WebKitGTK 2 + Vue 3 + C++20',
  },
  toast: {
    done: '转换完成',
    selectFile: '请先选择或拖入文件',
    selectDir: '请先选择输出文件夹',
  },
  log: {
    title: '转换日志',
    empty: '暂无日志',
  },
} as const

export type MessageSchema = typeof zhCN
