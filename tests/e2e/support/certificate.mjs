// A self-signed certificate for one day with its unencrypted key, as key.pem and cert.pem in
// `folder`, for a loopback TLS server of a test.
import { execFileSync } from "node:child_process";
import path from "node:path";

export function selfSignedCertificate(folder, commonName) {
  const key = path.join(folder, "key.pem");
  const cert = path.join(folder, "cert.pem");
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "rsa:2048",
      "-nodes",
      "-days",
      "1",
      "-subj",
      `/CN=${commonName}`,
      "-keyout",
      key,
      "-out",
      cert,
    ],
    { stdio: "ignore" },
  );
  return { key, cert };
}
