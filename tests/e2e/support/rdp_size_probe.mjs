// An RDP listener on 127.0.0.1 that answers a client's connection request with TLS, reads the
// client's core data from its MCS Connect-Initial and ends the connection: it tells the desktop
// size each client asked for, which a real server may not grant.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import tls from "node:tls";
import { selfSignedCertificate } from "./certificate.mjs";

// X.224 Connection Confirm with an RDP negotiation response that selects TLS.
const connectionConfirm = Buffer.from([
  0x03, 0x00, 0x00, 0x13, 0x0e, 0xd0, 0x00, 0x00, 0x12, 0x34, 0x00, 0x02, 0x00, 0x08, 0x00, 0x01,
  0x00, 0x00, 0x00,
]);

// The client core data block (type 0xC001): its version's major 8, then width and height.
function coreData(bytes) {
  for (let at = 0; at + 12 <= bytes.length; at++) {
    if (
      bytes[at] === 0x01 &&
      bytes[at + 1] === 0xc0 &&
      bytes[at + 6] === 0x08 &&
      bytes[at + 7] === 0
    )
      return { width: bytes.readUInt16LE(at + 8), height: bytes.readUInt16LE(at + 10) };
  }
  return null;
}

export async function startRdpSizeProbe() {
  const folder = mkdtempSync(path.join(tmpdir(), "vantorel-rdp-probe-"));
  const { key, cert } = selfSignedCertificate(folder, "127.0.0.1");
  const credentials = { key: readFileSync(key), cert: readFileSync(cert) };
  const requests = [];
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on("error", () => {});
    socket.on("close", () => sockets.delete(socket));
    socket.once("data", () => {
      socket.write(connectionConfirm);
      const secure = new tls.TLSSocket(socket, { isServer: true, ...credentials });
      sockets.add(secure);
      secure.on("error", () => {});
      let received = Buffer.alloc(0);
      secure.on("data", (chunk) => {
        received = Buffer.concat([received, chunk]);
        const size = coreData(received);
        if (!size) return;
        requests.push(size);
        secure.destroy();
      });
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    // The sizes asked for, in the order the clients connected.
    requests: () => [...requests],
    stop: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => {
          rmSync(folder, { recursive: true, force: true });
          resolve();
        });
      }),
  };
}
