// The sign-in screen's view state and the pure rules over it.
import type { ErrorValue } from "../../errors";

export type ServerStatus = "checking" | "online" | "offline" | "unknown";

export interface UpdateState {
  phase: string;
  version: string | null;
  percent: number | null;
}

export interface ShellInfo {
  deviceName: string;
  version: string;
}

export interface SignInState {
  username: string;
  /** The password as typed, never the mask. */
  password: string;
  showPassword: boolean;
  capsLock: boolean;
  forgotOpen: boolean;
  submitting: boolean;
  error: ErrorValue | null;
  info: ShellInfo | null;
  serverStatus: ServerStatus;
  retryCount: number;
  savedUser: string | null;
  remember: boolean;
  /** The user has edited the password field while it showed the mask. */
  passwordTouched: boolean;
  update: UpdateState | null;
}

export const initialState: SignInState = {
  username: "",
  password: "",
  showPassword: false,
  capsLock: false,
  forgotOpen: false,
  submitting: false,
  error: null,
  info: null,
  serverStatus: "checking",
  retryCount: 0,
  savedUser: null,
  remember: true,
  passwordTouched: false,
  update: null,
};

/** What the password field shows in saved-login mode: ten bullets (U+2022). */
export const MASK = "\u2022".repeat(10);

/** The proxy on the way to the server wants credentials the system's settings do not give. */
export const PROXY_AUTH_CODE = "shell.proxy_auth";
/** Errors that mean the server cannot be reached from here; a good probe clears them. */
export const REACH_CODES: ReadonlySet<string> = new Set(["shell.server_unreachable", PROXY_AUTH_CODE]);
export const FIELD_ERROR_CODES: ReadonlySet<string> = new Set(["auth.invalid", "auth.invalid_credentials", "auth.saved_invalid"]);
/** Refusals of a saved-login attempt that mean the saved login is no good. */
export const SAVED_REFUSAL_CODES: ReadonlySet<string> = new Set(["auth.invalid", "auth.invalid_credentials", "shell.no_saved_login"]);

export interface Derived {
  savedMode: boolean;
  updating: boolean;
  serverDown: boolean;
  fieldError: boolean;
  canSubmit: boolean;
  deviceName: string;
}

export function isSavedMode(s: SignInState): boolean {
  return s.savedUser !== null && s.username.trim() === s.savedUser && s.password === "" && !s.passwordTouched;
}

export function derive(s: SignInState): Derived {
  const savedMode = isSavedMode(s);
  const updating = s.update !== null && (s.update.phase === "downloading" || s.update.phase === "installing");
  return {
    savedMode,
    updating,
    serverDown: s.serverStatus === "offline" || s.error?.code === "shell.server_unreachable",
    fieldError: s.error !== null && FIELD_ERROR_CODES.has(s.error.code),
    canSubmit:
      !s.submitting &&
      !updating &&
      s.serverStatus !== "offline" &&
      s.username.trim() !== "" &&
      (s.password !== "" || savedMode),
    deviceName: s.info?.deviceName ?? "",
  };
}

/**
 * The password after an edit of the masked field whose new content is `value`:
 * typed after the mask, deleted from the mask, or replaced the selection.
 */
export function passwordFromMaskEdit(value: string): string {
  if (value.startsWith(MASK)) return value.slice(MASK.length);
  if (MASK.startsWith(value)) return "";
  return value;
}

export type NoticeTone = "bad" | "warn" | "info";
export type NoticeIcon = "server" | "device" | "company" | "alert";

/** The status notice: which one applies, with catalogue keys and their values. */
export interface StatusNotice {
  tone: NoticeTone;
  icon: NoticeIcon;
  title?: { key: string; params?: Record<string, string> };
  body: { key: string; params?: Record<string, string> };
  retry?: true;
}

export function statusNotice(s: SignInState, d: Derived = derive(s)): StatusNotice | null {
  if (s.error?.code === PROXY_AUTH_CODE) {
    return {
      tone: "bad",
      icon: "server",
      title: { key: "auth.notice.proxy_title" },
      body: { key: PROXY_AUTH_CODE },
      retry: true,
    };
  }
  if (d.serverDown) {
    return {
      tone: "bad",
      icon: "server",
      title: { key: "auth.notice.server_title" },
      body: { key: "auth.notice.server_body" },
      retry: true,
    };
  }
  const error = s.error;
  if (!error || d.fieldError) return null;
  switch (error.code) {
    case "auth.device_limit":
      return {
        tone: "warn",
        icon: "device",
        title: { key: "auth.notice.device_limit_title" },
        body: d.deviceName
          ? { key: "auth.notice.device_limit_body", params: { device: d.deviceName } }
          : { key: "auth.device_limit" },
      };
    case "auth.device_revoked":
      return {
        tone: "warn",
        icon: "device",
        title: { key: "auth.notice.device_revoked_title" },
        body: { key: "auth.device_revoked" },
      };
    case "auth.client_inactive":
      return {
        tone: "warn",
        icon: "company",
        title: { key: "auth.client_inactive" },
        body: { key: "auth.notice.client_inactive_body" },
      };
    default:
      return { tone: "bad", icon: "alert", body: { key: error.code, params: error.params } };
  }
}
