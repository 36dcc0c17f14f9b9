import { describe, expect, it } from 'vitest'
import { formNumber } from './formNumber'

describe('formNumber', () => {
  it.each([
    ['a whole number', '3500', 3500],
    ['a decimal', '11.5', 11.5],
    ['a negative number', '-1', -1],
    ['zero', '0', 0],
    ['an emptied field', '', ''],
    ['blanks only', '  ', ''],
    ['text that is no number', '12abc', '12abc'],
  ] as const)('%s', (_, text, expected) => {
    expect(formNumber(text)).toBe(expected)
  })
})
