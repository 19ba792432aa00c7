import type { ComponentChildren } from "preact";
import { BrandMark, BrandName } from "../components/BrandMark";

/** The centred card of the public screens, with the product mark and name over its title. */
export function Card(props: { title: string; subtitle?: string; children?: ComponentChildren }) {
  return (
    <div class="flex min-h-full items-center justify-center bg-stone-100 p-4">
      <div class="w-full max-w-sm rounded-xl border border-stone-200 bg-white p-6 shadow-[0_20px_25px_-5px_#0000001a,0_8px_10px_-6px_#0000001a]">
        <div class="mb-6 flex flex-col items-center gap-3 text-center">
          <div class="flex items-center gap-2.5">
            <BrandMark size={32} radius={8} cube={18} />
            <BrandName dark={false} class="text-title" />
          </div>
          <div>
            <h1 class="text-dialog font-semibold text-stone-900">{props.title}</h1>
            {props.subtitle !== undefined && <p class="mt-1 text-body text-stone-500">{props.subtitle}</p>}
          </div>
        </div>
        {props.children}
      </div>
    </div>
  );
}

export const cardButton =
  "focus-ring flex h-9 w-full items-center justify-center rounded-md bg-brand-700 text-body font-medium text-paper " +
  "shadow-[inset_0_1px_0_#ffffff2e,0_1px_2px_#951f2459] hover:bg-brand-600 disabled:opacity-45 disabled:hover:bg-brand-700";
