// The desktop host's outbox: sales kept on this computer while the cloud
// service could not take them, sent by the host in the background. Reached
// through the host's bound methods; outside the desktop window every call
// rejects and outboxAvailable() is false.
import { API, isDesktopHost } from './host'
import type { OrderBody } from './cloud/orders'

export interface QueuedSale {
  idempotency_key: string
  user_id: number
  user_name: string
  sold_at: string
  /** Exactly what was POSTed to /orders, sold_at included. */
  body: OrderBody
}

export interface OutboxEntry {
  idempotency_key: string
  user_id: number
  user_name: string
  sold_at: string
  queued_at: string
  state: 'pending' | 'refused'
  attempts: number
  last_error: string
  final_amount: number
}

export interface OutboxStatus {
  pending: number
  refused: number
  /** Oldest first. */
  entries: OutboxEntry[]
}

export function outboxAvailable(): boolean {
  return isDesktopHost()
}

/** Hands the host the signed-in session it sends kept sales with; an empty token forgets it. */
export async function setCloudSession(baseUrl: string, token: string, userId: number): Promise<void> {
  await API.SetCloudSession(baseUrl, token, userId)
}

/** Resolves once the sale is safe on disk; rejects with the host's text. */
export async function queueOrder(sale: QueuedSale): Promise<void> {
  await API.QueueOutboxOrder(sale)
}

export async function outboxStatus(): Promise<OutboxStatus> {
  const answer = (await API.GetOutboxStatus()) as Partial<OutboxStatus> | null
  return {
    pending: Number(answer?.pending ?? 0),
    refused: Number(answer?.refused ?? 0),
    entries: Array.isArray(answer?.entries) ? answer.entries : [],
  }
}

/** A refused sale goes back to pending and is sent again. */
export async function retryOrder(idempotencyKey: string): Promise<void> {
  await API.RetryOutboxOrder(idempotencyKey)
}

/** Removes a refused sale for good. */
export async function discardOrder(idempotencyKey: string): Promise<void> {
  await API.DiscardOutboxOrder(idempotencyKey)
}
