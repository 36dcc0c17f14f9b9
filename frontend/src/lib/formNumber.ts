// Number fields of the forms: what is typed becomes a number when it reads as
// one; an emptied field stays "" so the service, not the page, refuses it.

export type FormNumber = number | string

export function formNumber(text: string): FormNumber {
  if (text.trim() === '') return ''
  const value = Number(text)
  return Number.isFinite(value) ? value : text
}
