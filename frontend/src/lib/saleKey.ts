/**
 * A fresh random UUID naming one sale. randomUUID exists only in secure
 * contexts; a till that opens the page over plain http on the shop's network
 * still has getRandomValues.
 */
export function newSaleKey(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID()
  const bytes = crypto.getRandomValues(new Uint8Array(16))
  bytes[6] = (bytes[6]! & 0x0f) | 0x40
  bytes[8] = (bytes[8]! & 0x3f) | 0x80
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`
}

/**
 * The names of the sale being rung up: the idempotency key, made when the
 * first product goes into an empty cart, and the time of sale, fixed by the
 * first checkout. A retried checkout of the same sale reuses both, so what it
 * sends (or what the desktop host keeps) is exactly what was sent first.
 */
export class SaleName {
  private key: string | null = null
  private soldAt: string | null = null

  constructor(private readonly now: () => string = () => new Date().toISOString()) {}

  /** A new sale starts. */
  begin(): void {
    this.key = newSaleKey()
    this.soldAt = null
  }

  /** The sale was stored, kept or cancelled. */
  end(): void {
    this.key = null
    this.soldAt = null
  }

  /** Key and time of sale for a checkout. */
  checkout(): { key: string; soldAt: string } {
    this.key ??= newSaleKey()
    this.soldAt ??= this.now()
    return { key: this.key, soldAt: this.soldAt }
  }
}
