import { createI18n } from 'vue-i18n'
import { zhCN, type MessageSchema } from './zh-CN'

export const LOCALE = 'zh-CN'

export function createTexts() {
  return createI18n<[MessageSchema], 'zh-CN', false>({
    legacy: false,
    locale: LOCALE,
    fallbackLocale: LOCALE,
    globalInjection: true,
    messages: { 'zh-CN': zhCN },
  })
}

export { zhCN }
export * from './fixed'
