// Canvases that are drawn for the size of the element they fill.
import { type RefObject } from "preact";
import { useLayoutEffect } from "preact/hooks";

/**
 * Calls `onSize` with the CSS size of the element's parent when the parent
 * first gets a size (not while it is hidden) and again whenever the size
 * changes; not at all where sizes cannot be observed.
 */
export function useParentSize(ref: RefObject<HTMLElement>, onSize: (element: HTMLElement, width: number, height: number) => void, deps: readonly unknown[]): void {
  useLayoutEffect(() => {
    const element = ref.current;
    const parent = element?.parentElement;
    if (!element || !parent || typeof ResizeObserver === "undefined") return;
    let size = "";
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry!.contentRect;
      const next = `${width}x${height}`;
      if (next === size || width === 0 || height === 0) return;
      size = next;
      onSize(element, width, height);
    });
    observer.observe(parent);
    return () => observer.disconnect();
    // The caller names what `onSize` depends on.
  }, deps);
}
