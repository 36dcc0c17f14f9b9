// Validity of the store setup wizard.

export interface StoreSetupForm {
  store_name: string
  store_address: string
  store_phone: string
  tax_rate: number | string
}

function filled(text: string): boolean {
  return text.trim() !== ''
}

/** Step 1 may be left: name, address and phone hold more than blanks. */
export function identityComplete(form: StoreSetupForm): boolean {
  return filled(form.store_name) && filled(form.store_address) && filled(form.store_phone)
}

/** The tax rate to send: a number from 0 to 100 (an emptied field is 0), else null. */
export function taxRate(value: number | string): number | null {
  if (typeof value === 'string' && value.trim() === '') return 0
  const rate = typeof value === 'number' ? value : Number(value)
  return Number.isFinite(rate) && rate >= 0 && rate <= 100 ? rate : null
}

export function setupComplete(form: StoreSetupForm): boolean {
  return identityComplete(form) && taxRate(form.tax_rate) !== null
}
