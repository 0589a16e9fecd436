import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { featureById, type OptionValue } from '../../src/catalogue/features'
import { optionSummary } from '../../src/composables/options'
import OptionsForm from '../../src/components/OptionsForm.vue'

describe('password options', () => {
  const feature = featureById.pdfprotect
  const values: Record<string, OptionValue> = {
    user_password: 'open-sesame',
    owner_password: '',
    permissions: 'print',
  }
  const valueOf = (key: string) => values[key] ?? ''

  it('say only that a password was typed in the summary', () => {
    const summary = optionSummary(feature, valueOf)
    expect(summary).toBe('打开密码：已填写，仅允许打印')
    expect(summary).not.toContain('open-sesame')
  })

  it('are masked fields', () => {
    const form = mount(OptionsForm, { props: { feature, valueOf } })
    expect(form.get('#opt-user_password').attributes('type')).toBe('password')
    expect(form.get('#opt-owner_password').attributes('type')).toBe('password')
  })
})
