// Vite plugin: the built page carries its content security policy as the first element of its
// head, so that nothing before it escapes the policy. The page loads only its own files: scripts,
// style sheets, fonts, pictures and fetched documents from its own origin, and images it makes
// itself from those documents as data addresses. No inline script or style element, no eval, no
// plugins, frames, workers or form submissions. (The development server's hot reload needs inline
// styles, so the policy is added to the build only.)
import type { Plugin } from "vite";

export const CONTENT_POLICY = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self'",
  "img-src 'self' data:",
  "font-src 'self'",
  "connect-src 'self'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

export function contentPolicy(): Plugin {
  return {
    name: "dorvex-content-policy",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: () => [
        {
          tag: "meta",
          attrs: { "http-equiv": "Content-Security-Policy", content: CONTENT_POLICY },
          injectTo: "head-prepend",
        },
      ],
    },
  };
}
