// The real cloud service (build/dagamora-cloud) on a loopback port, with a
// fresh SQLite database in a temporary folder, serving the built page too.
// The page calls the base URL baked into its build; a browser context sends
// those calls to this service instead (`attach`).
import { spawn, type ChildProcess } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { BrowserContext } from 'playwright-core'
import { CLOUD_URL } from './fakeCloud'
import { DIST } from './server'

const BINARY = process.env.DAGAMORA_CLOUD_BIN ?? join(import.meta.dirname, '..', '..', '..', 'build', 'dagamora-cloud')

export interface RealCloud {
  /** Where the service (and the page it serves) answers: "http://127.0.0.1:PORT". */
  origin: string
  /** The service's --database. */
  database: string
  /** Everything the service wrote to its output, for failure messages and log checks. */
  output(): string
  attach(context: BrowserContext): Promise<void>
  /** A JSON call straight to the service's /api. */
  call(method: string, path: string, body?: unknown, token?: string): Promise<{ status: number; data: any }>
  stop(): Promise<void>
}

/** Sends a context's calls to the page's baked-in cloud URL to the service at `origin` instead. */
export async function routeCloudTo(context: BrowserContext, origin: string): Promise<void> {
  await context.route(`${CLOUD_URL}/**`, async (route) => {
    const url = route.request().url().replace(CLOUD_URL, `${origin}/api`)
    await route.continue({ url })
  })
}

async function freePort(): Promise<number> {
  const server = createServer()
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = (server.address() as { port: number }).port
  await new Promise((resolve) => server.close(resolve))
  return port
}

export interface RealCloudOptions {
  /** The service's --database; a fresh SQLite file in the temporary folder when absent. */
  database?: string | ((folder: string) => string)
  /** The page it serves; frontend/dist when absent. */
  webDir?: string
}

export async function startRealCloud(options: RealCloudOptions = {}): Promise<RealCloud> {
  if (!existsSync(BINARY)) {
    throw new Error(`${BINARY} is missing: build the service first ("make host" or "make test")`)
  }
  const folder = mkdtempSync(join(tmpdir(), 'dagamora-real-cloud-'))
  const port = await freePort()
  const origin = `http://127.0.0.1:${port}`
  const database =
    typeof options.database === 'function'
      ? options.database(folder)
      : (options.database ?? `sqlite:${join(folder, 'cloud.db')}`)
  let output = ''
  const child: ChildProcess = spawn(
    BINARY,
    ['--listen', `127.0.0.1:${port}`, '--database', database, '--data-dir', folder, '--web-dir', options.webDir ?? DIST],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  )
  child.stdout!.on('data', (chunk) => (output += chunk))
  child.stderr!.on('data', (chunk) => (output += chunk))
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()))

  for (let waited = 0; ; waited += 100) {
    if (child.exitCode !== null) throw new Error(`the cloud service ended at start:\n${output}`)
    try {
      if ((await fetch(`${origin}/api/health`)).ok) break
    } catch {
      // not listening yet
    }
    if (waited > 15000) throw new Error(`the cloud service did not answer /api/health:\n${output}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }

  return {
    origin,
    database,
    output: () => output,
    attach: (context) => routeCloudTo(context, origin),
    async call(method, path, body, token) {
      const headers: Record<string, string> = { 'Content-Type': 'application/json' }
      if (token) headers.Authorization = `Bearer ${token}`
      const response = await fetch(`${origin}/api${path}`, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
      })
      return { status: response.status, data: await response.json() }
    },
    async stop() {
      child.kill('SIGTERM')
      await exited
      rmSync(folder, { recursive: true, force: true })
    },
  }
}
