import { Copy, Maximize2, Minimize2, Minus, Square, X } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import { BrandMark, BrandName } from "../../components/BrandMark";
import { t } from "../../i18n";
import { type DorvexShell, windowOp } from "../../shell/bridge";

interface TitleBarProps {
  shell: DorvexShell | undefined;
  mac: boolean;
}

/** Asks the shell whether the window is maximized, at mount and on every resize. */
function useMaximized(shell: DorvexShell | undefined): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!shell) return;
    let alive = true;
    const query = () => {
      try {
        Promise.resolve(shell.isMaximized()).then(
          (value) => alive && setMaximized(value === true),
          () => {},
        );
      } catch {
        // The state stays as it was.
      }
    };
    query();
    window.addEventListener("resize", query);
    return () => {
      alive = false;
      window.removeEventListener("resize", query);
    };
  }, [shell]);
  return maximized;
}

/** The page's own title bar: the product mark and name, a drag area and the window buttons. */
export function TitleBar({ shell, mac }: TitleBarProps) {
  const maximized = useMaximized(shell);
  // The shell's drag support acts on the marked element itself, not on its children.
  const drag = shell ? { "data-drag-region": "" } : {};
  const labels = {
    minimize: t("window.minimize"),
    maximize: t(maximized ? "window.restore" : "window.maximize"),
    close: t("window.close"),
  };
  const buttons = mac ? (
    <MacButtons shell={shell} maximized={maximized} labels={labels} />
  ) : (
    <WindowsButtons shell={shell} maximized={maximized} labels={labels} />
  );
  return (
    <header {...drag} class="flex h-10 shrink-0 items-stretch bg-stone-900 pl-2">
      <div class="flex items-center gap-2 p-1.5">
        <BrandMark size={24} radius={6} cube={15} class="shadow-[inset_0_1px_0_#ffffff38]" />
        <BrandName dark class="text-[15px] leading-none tracking-tight" />
      </div>
      <div {...drag} class="flex-1" />
      {buttons}
    </header>
  );
}

interface ButtonsProps {
  shell: DorvexShell | undefined;
  maximized: boolean;
  labels: { minimize: string; maximize: string; close: string };
}

function WindowsButtons({ shell, maximized, labels }: ButtonsProps) {
  const base =
    "focus-ring flex w-[46px] items-center justify-center text-stone-300 transition-colors hover:text-paper";
  return (
    <div class="flex" data-window-buttons="windows">
      <button type="button" class={`${base} hover:bg-white/10`} aria-label={labels.minimize} title={labels.minimize} onClick={() => windowOp(shell, "minimize")}>
        <Minus size={15} strokeWidth={1.5} />
      </button>
      <button type="button" class={`${base} hover:bg-white/10`} aria-label={labels.maximize} title={labels.maximize} onClick={() => windowOp(shell, "toggleMaximize")}>
        {maximized ? <Copy size={12} strokeWidth={1.5} class="-scale-x-100" /> : <Square size={11} strokeWidth={1.5} />}
      </button>
      <button type="button" class={`${base} hover:bg-brand-600`} aria-label={labels.close} title={labels.close} onClick={() => windowOp(shell, "close")}>
        <X size={16} strokeWidth={1.5} />
      </button>
    </div>
  );
}

function MacButtons({ shell, maximized, labels }: ButtonsProps) {
  const base =
    "focus-ring flex size-3 items-center justify-center rounded-full text-black/60 shadow-[inset_0_0_0_.5px_#00000040]";
  const glyph = "opacity-0 group-hover:opacity-100";
  const Resize = maximized ? Minimize2 : Maximize2;
  return (
    <div class="group flex items-center gap-2 px-3.5" data-window-buttons="mac">
      <button type="button" class={`${base} bg-[#febc2e]`} aria-label={labels.minimize} title={labels.minimize} onClick={() => windowOp(shell, "minimize")}>
        <Minus size={8} strokeWidth={3} class={glyph} />
      </button>
      <button type="button" class={`${base} bg-[#28c840]`} aria-label={labels.maximize} title={labels.maximize} onClick={() => windowOp(shell, "toggleMaximize")}>
        <Resize size={7} strokeWidth={3} class={glyph} />
      </button>
      <button type="button" class={`${base} bg-[#ff5f57]`} aria-label={labels.close} title={labels.close} onClick={() => windowOp(shell, "close")}>
        <X size={8} strokeWidth={3} class={glyph} />
      </button>
    </div>
  );
}
