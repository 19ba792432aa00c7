import {
  ArrowRight,
  ArrowUp,
  Building2,
  CircleAlert,
  Eye,
  EyeOff,
  Info,
  LoaderCircle,
  Lock,
  Monitor,
  MonitorOff,
  RefreshCw,
  User,
  WifiOff,
} from "lucide-preact";
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Notice } from "../../components/Notice";
import { PicturePanel } from "../../components/PicturePanel";
import { errorText } from "../../errors";
import { t } from "../../i18n";
import { type DorvexShell, isMac, shellInvoke } from "../../shell/bridge";
import { SignInModel } from "./model";
import { MASK, type NoticeIcon, type ServerStatus, type SignInState, derive, statusNotice } from "./state";
import { TitleBar } from "./TitleBar";

const NOTICE_ICONS: Record<NoticeIcon, () => JSX.Element> = {
  server: () => <WifiOff size={18} />,
  device: () => <MonitorOff size={18} />,
  company: () => <Building2 size={18} />,
  alert: () => <CircleAlert size={18} />,
};

function useSignInModel(shell: DorvexShell | undefined): [SignInState, SignInModel] {
  const [model] = useState(() => new SignInModel(shellInvoke(shell)));
  const [state, setState] = useState(model.state);
  useEffect(() => {
    const unsubscribe = model.subscribe(setState);
    // The engine reports a minimised or hidden window as a hidden page.
    const visibility = () => model.setHidden(document.visibilityState === "hidden");
    visibility();
    document.addEventListener("visibilitychange", visibility);
    model.start();
    return () => {
      document.removeEventListener("visibilitychange", visibility);
      unsubscribe();
      model.stop();
    };
  }, [model]);
  return [state, model];
}

const capsFrom = (e: KeyboardEvent) => e.getModifierState?.("CapsLock") === true;
const inputValue = (e: Event) => (e.currentTarget as HTMLInputElement).value;

/** The sign-in screen inside the shell. */
export function SignIn({ shell }: { shell: DorvexShell | undefined }) {
  const [s, model] = useSignInModel(shell);
  const d = derive(s);
  const notice = statusNotice(s, d);
  const userRef = useRef<HTMLInputElement>(null);
  useEffect(() => userRef.current?.focus(), []);

  const locked = s.submitting || d.updating;
  const submit = (e: Event) => {
    e.preventDefault();
    void model.submit();
  };
  const caps = {
    onKeyDown: (e: KeyboardEvent) => model.setCapsLock(capsFrom(e)),
    onKeyUp: (e: KeyboardEvent) => model.setCapsLock(capsFrom(e)),
  };
  // A field's border colours are chosen whole, never layered: two classes that set the same
  // property are ordered by the generated style sheet, not by the order written here.
  const fieldShape =
    "h-[42px] w-full rounded-lg border bg-white pl-[38px] text-body text-stone-900 " +
    "disabled:bg-stone-50 disabled:text-stone-500 disabled:shadow-none";
  const fieldPlain = "border-stone-300 shadow-[0_1px_2px_#1c19170d] focus:border-sel-600 focus:shadow-[0_0_0_3px_#2563eb26]";
  const fieldInvalid = "border-red-600 shadow-[0_1px_2px_#1c19170d] focus:shadow-[0_0_0_3px_#dc26261f]";
  const fieldBase = `${fieldShape} ${fieldPlain}`;
  const fieldIcon = "pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-stone-400";
  const showLabel = t(s.showPassword ? "auth.hide_password" : "auth.show_password");

  return (
    <div class="flex h-full flex-col" data-screen="sign-in">
      <TitleBar shell={shell} mac={isMac()} />
      <div class="flex min-h-0 flex-1">
        <PicturePanel />
        <div class="flex w-full min-w-0 flex-col bg-white wide:w-[480px] wide:shrink-0" data-form-column>
          <div class="flex-1 overflow-y-auto px-8 py-10 sm:px-16">
            <div class="flex min-h-full flex-col justify-center">
              <form class="mx-auto w-full max-w-[352px]" noValidate onSubmit={submit}>
                <h1 class="text-[26px] leading-tight font-semibold tracking-tight text-stone-900">{t("auth.title")}</h1>
                <p class="mt-2 text-body leading-normal text-stone-500">{t("auth.subtitle")}</p>

                {d.updating && s.update && (
                  <Notice tone="info" icon={<Info size={18} />} title={t("auth.update.title", { version: s.update.version ?? "" })} class="mt-6">
                    {s.update.phase === "installing"
                      ? t("auth.update.installing")
                      : t("auth.update.downloading", { percent: s.update.percent ?? 0 })}
                  </Notice>
                )}

                {notice && (
                  <Notice
                    tone={notice.tone}
                    icon={NOTICE_ICONS[notice.icon]()}
                    title={notice.title && t(notice.title.key, notice.title.params)}
                    class="mt-5"
                  >
                    {t(notice.body.key, notice.body.params)}
                    {notice.retry && (
                      <button
                        type="button"
                        class="focus-ring mt-2 flex h-7 items-center gap-1.5 rounded-md border border-current bg-white px-2.5 text-body font-semibold"
                        disabled={s.submitting}
                        onClick={() => model.retry()}
                      >
                        <RefreshCw size={13} />
                        {t("auth.retry")}
                      </button>
                    )}
                  </Notice>
                )}

                <div class="mt-7 flex flex-col gap-4">
                  <div>
                    <label for="shell-username" class="mb-1.5 block text-body font-medium text-stone-700">
                      {t("auth.username")}
                    </label>
                    <div class="relative">
                      <User size={16} class={fieldIcon} />
                      <input
                        id="shell-username"
                        ref={userRef}
                        class={`${fieldBase} pr-3`}
                        type="text"
                        autocomplete="username"
                        autoCapitalize="off"
                        disabled={locked}
                        value={s.username}
                        onInput={(e) => model.setUsername(inputValue(e))}
                        {...caps}
                      />
                    </div>
                  </div>

                  <div>
                    <div class="mb-1.5 flex items-center justify-between">
                      <label for="shell-password" class="block text-body font-medium text-stone-700">
                        {t("auth.password")}
                      </label>
                      <button
                        type="button"
                        class="focus-ring text-body font-medium text-sel-700 hover:underline"
                        aria-expanded={s.forgotOpen}
                        disabled={s.submitting}
                        onClick={() => model.toggleForgot()}
                      >
                        {t("auth.forgot")}
                      </button>
                    </div>
                    <div class="relative">
                      <Lock size={16} class={fieldIcon} />
                      <input
                        id="shell-password"
                        class={`${fieldShape} ${d.fieldError ? fieldInvalid : fieldPlain} pr-11`}
                        type={d.savedMode || !s.showPassword ? "password" : "text"}
                        autocomplete="current-password"
                        aria-invalid={d.fieldError || undefined}
                        aria-describedby={d.fieldError ? "shell-password-error" : undefined}
                        disabled={locked}
                        value={d.savedMode ? MASK : s.password}
                        onInput={(e) => model.editPassword(inputValue(e))}
                        onFocus={(e) => d.savedMode && e.currentTarget.select()}
                        // WebKit would otherwise collapse that selection when the click ends.
                        onMouseUp={(e) => d.savedMode && e.preventDefault()}
                        {...caps}
                      />
                      <button
                        type="button"
                        class="focus-ring absolute top-1/2 right-1.5 flex size-[30px] -translate-y-1/2 items-center justify-center rounded-md text-stone-500 hover:bg-stone-100 hover:text-stone-700 disabled:hover:bg-transparent"
                        aria-label={showLabel}
                        title={showLabel}
                        disabled={d.savedMode || locked}
                        onClick={() => model.toggleShowPassword()}
                      >
                        {s.showPassword ? <EyeOff size={16} /> : <Eye size={16} />}
                      </button>
                    </div>
                    {d.fieldError && s.error && (
                      <FieldMessage id="shell-password-error" class="text-red-700" icon={<CircleAlert size={14} />}>
                        {errorText(s.error)}
                      </FieldMessage>
                    )}
                    {s.capsLock && (
                      <FieldMessage class="text-amber-800" icon={<ArrowUp size={14} />}>
                        {t("auth.caps_lock")}
                      </FieldMessage>
                    )}
                    {s.forgotOpen && (
                      <Notice tone="info" icon={<Info size={18} />} class="mt-2.5">
                        {t("auth.forgot_hint")}
                      </Notice>
                    )}
                  </div>
                </div>

                <label class="mt-5 flex cursor-pointer items-center gap-2.5 text-body text-stone-700 select-none">
                  <input
                    type="checkbox"
                    class="accent-brand-700"
                    checked={s.remember}
                    disabled={locked}
                    onChange={(e) => model.setRemember(e.currentTarget.checked)}
                  />
                  {t("auth.remember")}
                </label>

                <button
                  type="submit"
                  class="focus-ring mt-4 flex h-[42px] w-full items-center justify-center gap-2 rounded-lg bg-brand-700 text-body font-semibold text-paper shadow-[inset_0_1px_0_#ffffff2e,0_1px_2px_#7f1d1d4d] hover:bg-brand-600 disabled:cursor-default disabled:opacity-45 disabled:shadow-none disabled:hover:bg-brand-700 data-busy:disabled:opacity-80"
                  disabled={!d.canSubmit}
                  data-busy={s.submitting || undefined}
                >
                  {s.submitting ? (
                    <>
                      <LoaderCircle size={16} class="animate-spin" />
                      {t("auth.submitting")}
                    </>
                  ) : (
                    <>
                      {t("auth.submit")}
                      <ArrowRight size={16} />
                    </>
                  )}
                </button>

                {d.deviceName !== "" && (
                  <div class="mt-5 flex items-center gap-2.5 rounded-lg border border-stone-200 bg-stone-50 px-3 py-2.5" data-device-box>
                    <Monitor size={16} class="shrink-0 text-stone-500" />
                    <div class="min-w-0 flex-1">
                      <div class="truncate font-mono text-body font-medium text-stone-800">{d.deviceName}</div>
                      <div class="mt-0.5 text-meta text-stone-500">{t("auth.device_hint")}</div>
                    </div>
                  </div>
                )}
              </form>
            </div>
          </div>
          <footer class="flex h-[52px] shrink-0 items-center justify-between border-t border-stone-100 px-8 text-meta text-stone-500 sm:px-16">
            <span>
              {t("app.title")}
              {s.info && s.info.version !== "" && <span class="ml-1 font-mono">{s.info.version}</span>}
            </span>
            <ServerIndicator status={s.serverStatus} />
          </footer>
        </div>
      </div>
    </div>
  );
}

function FieldMessage(props: { id?: string; class: string; icon: JSX.Element; children: string }) {
  return (
    <p id={props.id} class={`mt-[7px] flex items-start gap-1.5 text-body leading-snug ${props.class}`}>
      <span class="mt-[3px] shrink-0">{props.icon}</span>
      {props.children}
    </p>
  );
}

function ServerIndicator({ status }: { status: ServerStatus }) {
  if (status === "unknown") return null;
  const look = {
    checking: { dot: "bg-stone-300", text: "", key: "auth.server_checking" },
    online: { dot: "bg-green-600 shadow-[0_0_0_3px_#16a34a29]", text: "", key: "auth.server_online" },
    offline: { dot: "bg-red-600 shadow-[0_0_0_3px_#dc262629]", text: "text-red-700", key: "auth.server_offline" },
  }[status];
  return (
    <span class={`flex items-center gap-[7px] ${look.text}`} data-server-status={status}>
      <span class={`size-[7px] rounded-full ${look.dot}`} />
      {t(look.key)}
    </span>
  );
}
