import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";

// The glue script the Windows program adds to every document, taken from its source with the event
// names filled in as the program fills them. The program's view reads exactly two forms of message
// from it: "ready", and "<id>:<call as JSON text>" (src/runtime/win32/webview2_window_events.cpp).
const top = resolve(__dirname, "../../..");
function found(text: string, pattern: RegExp): string {
  const match = text.match(pattern)?.[1];
  if (match === undefined) throw new Error(`${pattern} not found`);
  return match;
}
function glue(): string {
  const source = readFileSync(resolve(top, "src/runtime/win32/bridge_scripts.cpp"), "utf8");
  const names = readFileSync(resolve(top, "include/runtime/page_bridge.hpp"), "utf8");
  const constant = (name: string) => found(names, new RegExp(`${name} = "([^"]+)"`));
  return found(source, /R"JS\(([\s\S]*?)\)JS"/)
    .replaceAll("CALL_EVENT", JSON.stringify(constant("call_event")))
    .replaceAll("ANSWER_EVENT", JSON.stringify(constant("answer_event")))
    .replaceAll("EVENT_EVENT", JSON.stringify(constant("event_event")));
}

describe("the Windows glue", () => {
  let posted: unknown[];
  let deliver: (message: unknown) => void;
  beforeEach(() => {
    posted = [];
    deliver = () => {};
    (window as unknown as { chrome: unknown }).chrome = {
      webview: {
        postMessage: (message: unknown) => posted.push(message),
        addEventListener: (_type: string, listener: (event: { data: unknown }) => void) => {
          deliver = (data) => listener({ data });
        },
      },
    };
    new Function(glue())();
  });

  it("says it is there, then sends each call in the form the view reads", () => {
    const body = JSON.stringify({ kind: "invoke", cmd: "shell_info", args: {} });
    document.dispatchEvent(new CustomEvent("dorvex:call", { detail: JSON.stringify({ id: 7, body }) }));
    document.dispatchEvent(new CustomEvent("dorvex:call", { detail: "not a call" }));
    expect(posted).toEqual(["ready", `7:${body}`]);
  });

  it("hands the view's answers and events to the page", () => {
    const seen: Array<[string, unknown]> = [];
    for (const name of ["dorvex:answer", "dorvex:event"]) {
      document.addEventListener(name, (event) => seen.push([name, (event as CustomEvent).detail]));
    }
    deliver({ kind: "answer", detail: '{"id":7,"answer":{"ok":true,"value":1}}' });
    deliver({ kind: "event", detail: '{"event":"e","payload":2}' });
    deliver({ kind: "other", detail: "x" });
    expect(seen).toEqual([
      ["dorvex:answer", '{"id":7,"answer":{"ok":true,"value":1}}'],
      ["dorvex:event", '{"event":"e","payload":2}'],
    ]);
  });
});
