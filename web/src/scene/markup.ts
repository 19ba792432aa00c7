// Preact elements written out as SVG markup, for the picture's still
// layers, which the page draws as images made from the same elements as the
// live ones. Only plain elements are written (no components).
import type { ComponentChildren, VNode } from "preact";

const escape = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

export function toMarkup(children: ComponentChildren): string {
  if (children === null || children === undefined || typeof children === "boolean") return "";
  if (typeof children === "string" || typeof children === "number" || typeof children === "bigint") return escape(String(children));
  if (Array.isArray(children)) return children.map(toMarkup).join("");
  const v = children as VNode<Record<string, unknown>>;
  if (typeof v.type !== "string") throw new Error("only plain elements can be written as markup");
  let attrs = "";
  for (const [name, value] of Object.entries(v.props)) {
    if (name === "children" || name === "key" || value === undefined || value === null || value === false) continue;
    attrs += ` ${name}="${escape(String(value))}"`;
  }
  return `<${v.type}${attrs}>${toMarkup(v.props.children as ComponentChildren)}</${v.type}>`;
}
