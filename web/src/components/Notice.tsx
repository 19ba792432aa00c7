import type { ComponentChildren } from "preact";
import type { NoticeTone } from "../screens/signin/state";

const TONES: Record<NoticeTone, string> = {
  warn: "border-amber-200 bg-amber-50 text-amber-900",
  bad: "border-red-200 bg-red-50 text-red-900",
  info: "border-sel-100 bg-sel-50 text-blue-900",
};

interface NoticeProps {
  tone: NoticeTone;
  icon: ComponentChildren;
  title?: string;
  children: ComponentChildren;
  class?: string;
}

/** A notice: icon and text column. Error and warning notices are announced as alerts. */
export function Notice({ tone, icon, title, children, class: className }: NoticeProps) {
  return (
    <div
      role={tone === "info" ? undefined : "alert"}
      data-tone={tone}
      class={`flex gap-2.5 rounded-lg border px-3.5 py-3 text-body leading-[1.45] ${TONES[tone]} ${className ?? ""}`}
    >
      <span class="mt-px shrink-0">{icon}</span>
      <div class="min-w-0 flex-1">
        {title && <div class="mb-0.5 font-semibold">{title}</div>}
        {children}
      </div>
    </div>
  );
}
