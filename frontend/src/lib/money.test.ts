import { describe, expect, it } from 'vitest'
import {
  COIN_VALUES,
  FALLBACK_TAX,
  NOTE_VALUES,
  changeDue,
  countedTotal,
  denominationText,
  lineTotal,
  parseRupiahAnswer,
  parseWholeCount,
  saleTotals,
  taxRuleOf,
  toCents,
  type LineAmounts,
  type SaleTotals,
  type TaxRule,
} from './money'

const EXCLUSIVE_10: TaxRule = { rate: 10, inclusive: false }
const line = (price: number, quantity = 1, discount = 0): LineAmounts => ({ price, quantity, discount })

describe('saleTotals', () => {
  it.each<[string, LineAmounts[], number, TaxRule, Partial<SaleTotals>]>([
    [
      'exclusive 10 % on 12,345: the half rupiah of tax rounds up',
      [line(12345)], 0, EXCLUSIVE_10,
      { subtotal: 12345, base: 12345, tax: 1235, totalBeforeRounding: 13580, finalTotal: 13600, rounding: 20 },
    ],
    [
      'inclusive 11 % on 2 × 25,000 less 2,000: the tax is only shown',
      [line(25000, 2)], 2000, { rate: 11, inclusive: true },
      { subtotal: 50000, additionalDiscount: 2000, base: 48000, tax: 4757, totalBeforeRounding: 48000, finalTotal: 48000, rounding: 0 },
    ],
    [
      '12,350 before rounding goes up to 12,400',
      [line(12350)], 0, { rate: 0, inclusive: false },
      { tax: 0, totalBeforeRounding: 12350, finalTotal: 12400, rounding: 50 },
    ],
    [
      '12,349 before rounding goes down to 12,300',
      [line(12349)], 0, { rate: 0, inclusive: false },
      { totalBeforeRounding: 12349, finalTotal: 12300, rounding: -49 },
    ],
    [
      'a negative base carries no tax and a total of 0',
      [line(10000)], 15000, EXCLUSIVE_10,
      { base: -5000, tax: 0, totalBeforeRounding: 0, finalTotal: 0, rounding: 0 },
    ],
    [
      'settings unavailable: 10,000 carries 1,000 tax',
      [line(10000)], 0, FALLBACK_TAX,
      { tax: 1000, finalTotal: 11000 },
    ],
    [
      'line discounts add up and come off the base',
      [line(5000, 2, 1000), line(3000, 1, 500)], 0, { rate: 0, inclusive: false },
      { subtotal: 13000, lineDiscounts: 1500, base: 11500, finalTotal: 11500 },
    ],
    [
      'a line discount above the line amount is capped at it',
      [line(5000, 1, 8000), line(2000)], 0, { rate: 0, inclusive: false },
      { lineDiscounts: 5000, base: 2000, finalTotal: 2000 },
    ],
    [
      'an exact half at 11.7 % rounds up (floating point gives 643.4999…)',
      [line(5500)], 0, { rate: 11.7, inclusive: false },
      { tax: 644, totalBeforeRounding: 6144, finalTotal: 6100 },
    ],
    [
      'a rate with a fraction, inclusive',
      [line(111700)], 0, { rate: 11.7, inclusive: true },
      { tax: 11700, totalBeforeRounding: 111700, finalTotal: 111700 },
    ],
    [
      'prices with hundredths of a rupiah',
      [line(0.1, 3), line(0.2)], 0, { rate: 0, inclusive: false },
      { subtotal: 0.5, totalBeforeRounding: 0.5, finalTotal: 0 },
    ],
    [
      'an empty cart',
      [], 0, EXCLUSIVE_10,
      { subtotal: 0, tax: 0, finalTotal: 0, rounding: 0 },
    ],
  ])('%s', (_, lines, additional, tax, expected) => {
    expect(saleTotals(lines, additional, tax)).toMatchObject(expected)
  })
})

describe('lineTotal', () => {
  it.each([
    ['price × quantity', line(5000, 3), 15000],
    ['less the discount of the whole line', line(5000, 2, 1000), 9000],
    ['a discount above the line amount leaves 0', line(5000, 1, 9000), 0],
    ['a negative discount counts as none', line(5000, 1, -500), 5000],
    ['decimal prices stay exact', line(0.1, 3), 0.3],
  ])('%s', (_, amounts, expected) => {
    expect(lineTotal(amounts)).toBe(expected)
  })
})

describe('taxRuleOf', () => {
  it.each<[string, Parameters<typeof taxRuleOf>[0], TaxRule]>([
    ['settings unavailable', null, { rate: 10, inclusive: false }],
    ['inclusive', { tax_rate: 11, tax_type: 'inclusive' }, { rate: 11, inclusive: true }],
    ['any other type is exclusive', { tax_rate: '12.5', tax_type: 'other' }, { rate: 12.5, inclusive: false }],
    ['no rate means no tax', {}, { rate: 0, inclusive: false }],
    ['a negative rate means no tax', { tax_rate: -5 }, { rate: 0, inclusive: false }],
  ])('%s', (_, settings, expected) => {
    expect(taxRuleOf(settings)).toEqual(expected)
  })
})

describe('changeDue', () => {
  it.each([
    ['50,000 for 48,000', 50000, 48000, 2000],
    ['40,000 for 48,000 is short', 40000, 48000, -8000],
    ['exactly the total', 48000, 48000, 0],
    ['hundredths stay exact', 0.3, 0.1, 0.2],
  ])('%s', (_, received, due, expected) => {
    expect(changeDue(received, due)).toBe(expected)
  })
})

describe('counted cash', () => {
  const rows = (counts: Record<string, number>, coins: Record<string, number> = {}) => [
    ...NOTE_VALUES.map((value) => ({ value, count: counts[value] ?? 0 })),
    ...COIN_VALUES.map((value) => ({ value, count: coins[value] ?? 0 })),
  ]

  it('adds the 1000 note and coin rows into one member; values not counted are 0', () => {
    const counted = rows({ 100000: 2, 50000: 1, 1000: 3 }, { 1000: 4 })
    expect(countedTotal(counted)).toBe(257000)
    expect(JSON.parse(denominationText(counted))).toEqual({
      '100000': 2, '50000': 1, '20000': 0, '10000': 0, '5000': 0, '2000': 0, '1000': 7, '500': 0, '200': 0, '100': 0,
    })
  })

  it('counts nothing as 0', () => {
    expect(countedTotal(rows({}))).toBe(0)
    expect(Object.keys(JSON.parse(denominationText(rows({}))))).toHaveLength(10)
  })
})

describe('parseWholeCount', () => {
  it.each<[string, string, number | null]>([
    ['a whole number', '7', 7],
    ['blanks around it', ' 12 ', 12],
    ['an empty field is 0', '', 0],
    ['zero', '0', 0],
    ['a fraction is refused', '1.5', null],
    ['a negative count is refused', '-2', null],
    ['text is refused', 'abc', null],
    ['an exponent is refused', '1e3', null],
  ])('%s', (_, text, expected) => {
    expect(parseWholeCount(text)).toBe(expected)
  })
})

describe('parseRupiahAnswer', () => {
  it.each<[string, string, number | null]>([
    ['plain digits', '5000', 5000],
    ['dots grouping thousands', '10.000', 10000],
    ['with the currency and dots', 'Rp 10.000', 10000],
    ['the currency written tight', 'Rp10.000', 10000],
    ['millions', '1.250.000', 1250000],
    ['a decimal comma stops the reading', '10,5', 10],
    ['a dot not grouping thousands stops the reading', '10.5', 10],
    ['trailing words', '2500 rupiah', 2500],
    ['a sign', '-5000', -5000],
    ['no number at the start', 'abc', null],
    ['an empty answer', '', null],
  ])('%s', (_, text, expected) => {
    expect(parseRupiahAnswer(text)).toBe(expected)
  })
})

describe('toCents', () => {
  it.each([
    ['a whole amount', 12345, 1234500],
    ['a decimal text', '150000.50', 15000050],
    ['half a hundredth rounds up', 0.285, 29],
    ['nothing', undefined, 0],
  ])('%s', (_, value, expected) => {
    expect(toCents(value)).toBe(expected)
  })
})
